#!/usr/bin/env bash
# drop.sh <program> <xwin> <session.sh>: pictures dragged from outside and dropped on the running
# program over XDND, as a file manager drops them, open as the open dialog's choice does: the
# window takes the outer size its size rule gives the picture, centred, and the canvas shows the
# picture. Of two files dropped at once the first opens; a file that is no picture gives the
# open's result for it (the smallest window). An icon's masked parts show what the window shows
# beside the canvas. Then the close request ends the program with 0.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb cjpeg perl

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
# The canvas's place in the window.
canvas_x=24
canvas_y=184

# picture <width> <height> <r> <g> <b> <file>: a JPEG of one colour.
picture() {
    perl -e 'printf "P6\n%d %d\n255\n", $ARGV[0], $ARGV[1];
             print pack("C3", @ARGV[2 .. 4]) x ($ARGV[0] * $ARGV[1])' "$1" "$2" "$3" "$4" "$5" |
        cjpeg -quality 95 >"$6"
}
picture 800 600 255 0 0 "$work/red.jpg"
picture 500 300 0 0 255 "$work/blue.jpg"
echo "not a picture" >"$work/notes.jpg"
# A 200 x 150 icon of one 24-bit image: green, its left half masked.
perl -e 'my ($w, $h) = (200, 150);
    my $row = ("\0" x (3 * $w / 2)) . pack("C3", 0, 200, 0) x ($w / 2);
    $row .= "\0" x ((4 - length($row) % 4) % 4);
    my $mask = pack("B*", ("1" x ($w / 2)) . ("0" x ($w / 2)));
    $mask .= "\0" x ((4 - length($mask) % 4) % 4);
    my $bits = ($row x $h) . ($mask x $h);
    my $image = pack("VVVvvVVVVVV", 40, $w, 2 * $h, 1, 24, 0, length($bits), 0, 0, 0, 0) . $bits;
    print pack("vvv", 0, 1, 1), pack("CCCCvvVV", $w, $h, 0, 0, 1, 24, length($image), 22),
        $image' >"$work/masked.ico"

# drop_and_check <width> <height> <files>...: the window settles centred at that outer size (with
# no window manager, no frame: the window's own size).
drop_and_check() {
    local width=$1 height=$2 expected geometry
    shift 2
    "$xwin" drop "$SESSION_TITLE" 300 300 "$@" || session_fail "the window did not take the drop of $*"
    expected="$(((1280 - width) / 2)) $(((1024 - height) / 2)) $width $height"
    geometry=$(session_settled_geometry "$xwin" "$SESSION_TITLE" "$expected" "$SESSION_SETTLE_SECONDS") ||
        session_fail "the window disappeared"
    [ "$geometry" = "$expected" ] ||
        session_fail "after dropping $*: x y width height '$geometry', expected '$expected'"
}
# colour_is <x> <y> <r g b>: the canvas shows that colour at a point of the picture (clear of
# the caption), within the JPEG's error.
colour_is() {
    local shown
    shown=$("$xwin" colour "$SESSION_TITLE" $((canvas_x + $1)) $((canvas_y + $2)))
    # shellcheck disable=SC2086
    set -- $shown $3
    for channel in 1 2 3; do
        local seen=${!channel} wanted_index=$((channel + 3))
        local wanted=${!wanted_index}
        if [ $((seen - wanted)) -gt 8 ] || [ $((wanted - seen)) -gt 8 ]; then
            session_fail "the canvas shows '$shown', expected '$4 $5 $6'"
        fi
    done
}

session_start_xvfb "$work"
session_start_program "$work" "$program"
"$xwin" wait "$SESSION_TITLE" "$SESSION_START_SECONDS" >/dev/null ||
    session_fail "no window \"$SESSION_TITLE\""
session_settled_geometry "$xwin" "$SESSION_TITLE" "$SESSION_CENTRED_GEOMETRY" \
    "$SESSION_SETTLE_SECONDS" >/dev/null

drop_and_check 840 825 "$work/red.jpg"
colour_is 700 500 "255 0 0"
drop_and_check 540 525 "$work/blue.jpg" "$work/red.jpg"
colour_is 450 250 "0 0 255"
drop_and_check 474 500 "$work/notes.jpg"
drop_and_check 474 500 "$work/masked.ico"
colour_is 150 75 "0 200 0"
beside=$("$xwin" colour "$SESSION_TITLE" 10 $((canvas_y + 75)))
colour_is 50 75 "$beside"

session_close "$xwin" "$SESSION_TITLE" "$SESSION_EXIT_SECONDS" || session_fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || session_fail "exit code $SESSION_EXIT_CODE, expected 0"
echo "dropped over XDND: a picture opened at its size rule, of two the first, a non-picture as the open gives it, an icon's mask showing the window"
