#!/usr/bin/env bash
# opened_window.sh <program> <xwin> <session.sh> [openbox | no-backing-store]: pictures opened
# through the dialog in the real program on a private Xvfb display, with no window manager, under
# openbox, or with no window manager on a server that keeps no copy of covered windows (so that
# the program itself must draw everything uncovered), and what the screen shows of the window
# afterwards:
#   - after every kind of open (a picture that keeps the window's size, one that grows it, one
#     that shrinks it again, 6000 x 4000), the part above the canvas shows the same pixels as the
#     freshly started window (as wide as that was: a wider window also shows the size boxes);
#   - a window mapped over the tool right after an open's paint and unmapped 50 ms later leaves
#     none of its pixels behind 100 ms after, nor one over just the part the window painted last;
#   - 50 ms after the Return that opens the big picture, while it is still being decoded, the
#     part of the window the dialog covered shows the window again.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
mode=${4:-}
wm=
xvfb_options=()
case $mode in
'') ;;
openbox) wm=openbox ;;
no-backing-store) xvfb_options=(-bs) ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
session_require Xvfb cjpeg perl
[ -z "$wm" ] || session_require "$wm"
# The 6040 x 4225 window, centred, whole on the screen.
SESSION_SCREEN=8192x8192x24

title=$SESSION_TITLE
# Where the pointer rests between steps: beside the canvas, over no control, in every size.
rest='5 300'
# The open button and 选择框3, whose looks follow the keyboard focus: 选择框3 has it at the start,
# and the click gives it to the open button.
focus_moved='9 136 134 28 401 65 80 16'

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
fail() { session_fail "$@"; }
# A check that fails is reported and the run goes on, so that one run shows every fault; the
# test fails at its end.
failed=0
check_failed() {
    echo "FAIL: $*" >&2
    failed=1
}
# keep <file> <name>: a picture kept for whoever reads the failure.
keep() { cp "$1" "${TMPDIR:-/tmp}/opened_window-$$-$2" 2>/dev/null || true; }

# picture <file> <width> <height> <red> <green> <blue>: a picture of one colour, as a JPEG (of
# quality 100, which keeps a grey exact) or, with a .bmp name, as a 24-bit BMP.
picture() {
    if [ "${1##*.}" = bmp ]; then
        perl -e 'my ($w, $h, @rgb) = @ARGV; my $row = pack("C3", reverse @rgb) x $w;
            $row .= "\0" x ((4 - length($row) % 4) % 4); my $data = $row x $h;
            print "BM", pack("VvvVVVVvvVVVVVV", 54 + length($data), 0, 0, 54, 40, $w, $h, 1, 24,
                0, length($data), 2835, 2835, 0, 0), $data' "${@:2}" >"$1"
    else
        perl -e 'my ($w, $h, @rgb) = @ARGV; print "P6\n$w $h\n255\n", pack("C3", @rgb) x ($w * $h)' \
            "${@:2}" | cjpeg -quality 100 >"$1"
    fi
}

# same_above <reference.png> <what>: the part above the canvas shows the reference's pixels, now
# or within 5 s (the window may still be drawing).
same_above() {
    local reference=$1 what=$2 seen=
    # shellcheck disable=SC2086 # the areas are several words on purpose
    for _ in $(seq 50); do
        "$xwin" shot "$title" "$work/above.png" $above || fail "no window to read after $what"
        seen=$("$xwin" differ "$reference" "$work/above.png" $focus_moved) || fail "no comparison"
        [ "$seen" = 0 ] && return 0
        sleep 0.1
    done
    keep "$work/above.png" "above-$what.png"
    check_failed "after opening $what the part above the canvas differs from the fresh window:" \
        "$seen pixels"
}

# open_through_dialog <file>: the open button and the path typed into the dialog, ready for the
# Return that opens it.
open_through_dialog() {
    "$xwin" click "$title" 76 150 || fail "no click"
    "$xwin" focused '打开' 10 || fail "no open dialog with the keyboard focus"
    "$xwin" key ctrl+a \; type "$1" || fail "could not type into the dialog"
}

dialog_shown() { "$xwin" list | grep -q ' 打开$'; }

# A completion list that shows may take the first Return for itself.
return_until_gone() {
    for _ in 1 2; do
        "$xwin" key Return || fail "no Return"
        "$xwin" gone '打开' 2 2>/dev/null && return 0
    done
    fail "the open dialog stays"
}

# covered_after_paint <what> <x> <y> <red> <green> <blue>: once the canvas shows the picture's
# colour at that point, a 300 x 200 window over the top left of the tool for 50 ms; none of it
# may be left 100 ms after it went.
covered_after_paint() {
    local what=$1 left
    left=$("$xwin" waitcolour "$title" "$2" "$3" "$4" "$5" "$6" 20 \; \
        cover "$title" 0 0 300 200 50 100) || fail "after opening $what the canvas never showed it"
    [ "$left" = 0 ] ||
        check_failed "after opening $what, $left pixels of a window that covered the tool stay on it"
}

# covered_where_painted <what>: the pointer leaves the open button, whose looks follow it, so
# that the button is what the window painted last; then a window over just that button for 50 ms:
# none of it may be left 100 ms after it went.
covered_where_painted() {
    local left
    # shellcheck disable=SC2086
    left=$("$xwin" move "$title" $rest \; sleep 300 \; cover "$title" 9 136 134 28 50 100) ||
        fail "no window to cover after opening $1"
    [ "$left" = 0 ] ||
        check_failed "after opening $1, $left pixels of a window that covered the open button" \
            "stay on it"
}

session_start_xvfb "$work" "${xvfb_options[@]}"
[ -z "$wm" ] || session_start_openbox "$work"

small=$work/small.bmp
grown=$work/grown.jpg
big=$work/big.jpg
picture "$small" 200 150 0 0 200
picture "$grown" 800 600 128 128 128
# Noise decodes slowly enough to be still being decoded 50 ms after the Return.
{
    printf 'P6\n6000 4000\n255\n'
    head -c $((6000 * 4000 * 3)) /dev/urandom
} | cjpeg -quality 75 >"$big"

session_start_program "$work" "$program"
"$xwin" wait "$title" "$SESSION_START_SECONDS" >/dev/null || fail "no window \"$title\""
"$xwin" settle "$title" "$SESSION_SETTLE_SECONDS" >/dev/null || fail "the window moves on"
# shellcheck disable=SC2086
"$xwin" move "$title" $rest || fail "no pointer"
# The part above the canvas (which starts at 24,184) of the fresh window, inside any frame; once
# it shows the same twice in a row.
fresh_size=$("$xwin" size "$title") || fail "no window"
above="0 0 ${fresh_size% *} 184"
# shellcheck disable=SC2086
"$xwin" shot "$title" "$work/fresh.png" $above || fail "no window to read"
for _ in $(seq 50); do
    sleep 0.1
    # shellcheck disable=SC2086
    "$xwin" shot "$title" "$work/again.png" $above || fail "no window to read"
    [ "$("$xwin" differ "$work/fresh.png" "$work/again.png")" = 0 ] && break
    cp "$work/again.png" "$work/fresh.png"
done

# Kept size (a picture below the size rule's thresholds), grown, shrunk again: the file, a point
# of the canvas and the picture's colour there.
for step in "$small 214 324 0 0 200" "$grown 814 774 128 128 128" "$small 214 324 0 0 200"; do
    # shellcheck disable=SC2086 # the step is several words on purpose
    set -- $step
    what=$(basename "$1")
    open_through_dialog "$1"
    return_until_gone
    covered_after_paint "$what" "$2" "$3" "$4" "$5" "$6"
    covered_where_painted "$what"
    same_above "$work/fresh.png" "$what"
    echo "opened $what"
done

# The big picture: 50 ms after the Return, the window shows what it showed before the dialog.
"$xwin" settle "$title" "$SESSION_SETTLE_SECONDS" >/dev/null || fail "the window moves on"
size=$("$xwin" size "$title") || fail "no window"
# shellcheck disable=SC2086
"$xwin" shot "$title" "$work/before.png" 0 0 $size || fail "no window to read"
open_through_dialog "$big"
# Every key typed handled, so that the Return is the next.
"$xwin" still '打开' 300 10 || fail "the dialog keeps changing"
for _ in 1 2; do
    # shellcheck disable=SC2086
    "$xwin" key Return \; sleep 50 \; shot "$title" "$work/ghost.png" 0 0 $size ||
        fail "no window to read after the Return"
    dialog_shown || break
    "$xwin" gone '打开' 2 2>/dev/null && fail "the dialog went only well after the Return"
done
# shellcheck disable=SC2086
seen=$("$xwin" differ "$work/before.png" "$work/ghost.png" $focus_moved) || fail "no comparison"
if [ "$seen" != 0 ]; then
    keep "$work/ghost.png" ghost.png
    check_failed "50 ms after the Return the window does not show itself again where the" \
        "dialog was: $seen pixels differ"
fi
for _ in $(seq 300); do
    geometry=$("$xwin" wait "$title" 1) || fail "no window"
    [ "${geometry#* * * }" = '6040 4225' ] && break
    sleep 0.1
done
"$xwin" settle "$title" "$SESSION_SETTLE_SECONDS" >/dev/null || fail "the window moves on"
covered_where_painted "$(basename "$big")"
same_above "$work/fresh.png" "$(basename "$big") (6000 x 4000)"
echo "opened $(basename "$big") (6000 x 4000)"

session_close "$xwin" "$title" "$SESSION_EXIT_SECONDS" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
[ "$failed" = 0 ] || session_fail "see above"
echo "every open showed the whole window, and nothing that covered it stayed"
