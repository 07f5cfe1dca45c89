#!/usr/bin/env bash
# picture_kinds.sh <program> <xwin> <session.sh>: pictures laid out in ways that other readers
# show and that the canvas shows alike, dropped on the running program under Xvfb: a GIF whose
# first image covers only part of its screen (the rest shows the canvas colour), a PCX with an
# alpha plane (its clear part shows the canvas colour), a palette BMP whose pixel offset points
# at its palette (its colours, not black).
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb perl
# The GIF's 4040 x 3225 window whole on the screen.
SESSION_SCREEN=4096x4096x24

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
# The canvas's place in the window.
canvas_x=24
canvas_y=184

# A 6 x 4 picture, red with its right half blue, at (10, 10) on a 4000 x 3000 screen, as
# ImageMagick 6.9.11 writes it: convert -size 6x4 xc:red -fill blue -draw 'rectangle 3,0 5,3'
# -page 4000x3000+10+10 gif:-
printf '%b' 'GIF89a\xA0\x0F\xB8\x0B\xF0\x00\x00\xFF\x00\x00\x00\x00\xFF\x21\xF9\x04\x00\x00\x00' \
    '\x00\x00\x2C\x0A\x00\x0A\x00\x06\x00\x04\x00\x00\x02\x07\x84\x83\x06\x18\xCA\x8E\x0A\x00\x3B' \
    >"$work/paged.gif"
# 40 x 30, four planes of 8 bits: the left half clear red, the right half opaque green.
perl -e 'my $line = (pack("C", 255) x 20) . (pack("C", 0) x 20)    # red
                  . (pack("C", 0) x 20) . (pack("C", 255) x 20)    # green
                  . (pack("C", 0) x 40)                            # blue
                  . (pack("C", 0) x 20) . (pack("C", 255) x 20);   # alpha
    my $runs = join "", map { pack("C2", 0xC0 | 20, ord) } $line =~ /(.)\1{19}/gs;
    print pack("C4v6", 10, 5, 1, 8, 0, 0, 39, 29, 72, 72), "\0" x 49, pack("Cvv", 4, 40, 1),
        "\0" x 58, $runs x 30' >"$work/alpha.pcx"
# 40 x 30, 8 bits, two palette entries (red, blue), the left half index 0: the pixel offset 54
# points at the palette.
perl -e 'my $row = ("\0" x 20) . ("\1" x 20); my $data = $row x 30;
    print "BM", pack("VvvVVVVvvVVVVVV", 62 + length($data), 0, 0, 54, 40, 40, 30, 1, 8, 0,
        length($data), 2835, 2835, 2, 0), pack("C8", 0, 0, 255, 0, 255, 0, 0, 0), $data' \
    >"$work/offset.bmp"

# shows <what> <x> <y> <r g b | canvas>: within 5 s the canvas shows that colour at a point, or
# the colour of the window beside the canvas, which is the canvas's own.
shows() {
    local what=$1 x=$2 y=$3 wanted
    shift 3
    if [ "$1" = canvas ]; then
        wanted=$("$xwin" colour "$SESSION_TITLE" 5 300) || session_fail "no window to read"
    else
        wanted="$1 $2 $3"
    fi
    # shellcheck disable=SC2086 # the colour is three words on purpose
    "$xwin" waitcolour "$SESSION_TITLE" $((canvas_x + x)) $((canvas_y + y)) $wanted 5 ||
        session_fail "$what: the canvas shows" \
            "'$("$xwin" colour "$SESSION_TITLE" $((canvas_x + x)) $((canvas_y + y)))'" \
            "at ($x, $y), expected '$wanted'"
}

session_start_xvfb "$work"
session_start_program "$work" "$program"
"$xwin" wait "$SESSION_TITLE" "$SESSION_START_SECONDS" >/dev/null ||
    session_fail "no window \"$SESSION_TITLE\""
"$xwin" settle "$SESSION_TITLE" "$SESSION_SETTLE_SECONDS" >/dev/null || session_fail "the window moves on"

"$xwin" drop "$SESSION_TITLE" 300 300 "$work/paged.gif" || session_fail "no drop of paged.gif"
shows paged.gif 10 10 255 0 0
shows paged.gif 13 13 0 0 255
shows paged.gif 5 5 canvas
shows paged.gif 16 12 canvas
"$xwin" drop "$SESSION_TITLE" 300 300 "$work/alpha.pcx" || session_fail "no drop of alpha.pcx"
shows alpha.pcx 30 15 0 255 0
shows alpha.pcx 10 15 canvas
"$xwin" drop "$SESSION_TITLE" 300 300 "$work/offset.bmp" || session_fail "no drop of offset.bmp"
shows offset.bmp 10 15 255 0 0
shows offset.bmp 30 15 0 0 255

session_close "$xwin" "$SESSION_TITLE" "$SESSION_EXIT_SECONDS" || session_fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || session_fail "exit code $SESSION_EXIT_CODE, expected 0"
echo "a GIF larger than its first image, a PCX with alpha, a BMP offset at its palette: shown"
