#!/usr/bin/env bash
# framed_window.sh <program> <xwin> <session.sh>: the real program under a window manager that
# frames its windows (openbox on a private Xvfb display). The outer size, frame included, must
# still be 463 x 491, centred on the 1280 x 1024 screen, and the close box must end the program
# with exit code 0. Then a picture larger than the layout, opened through the dialog: the window
# grows under the window manager too, and shows the whole picture, its grown area drawn.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb openbox cjpeg

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
fail() { session_fail "$@"; }

session_start_xvfb "$work"
session_start_openbox "$work"

# The frame arrives after the window is mapped; the program then fits its client area into it.
session_centred_run "$work" "$program" "$xwin" frame
echo "framed window $SESSION_GEOMETRY, closed, exit code 0"

# 800 x 600 of one grey, 128 128 128: neither black nor anything the window showed before.
picture=$work/grey.jpg
{
    printf 'P6\n800 600\n255\n'
    head -c $((800 * 600 * 3)) /dev/zero | tr '\0' '\200'
} | cjpeg -quality 100 >"$picture"
rm -rf "$work/program"
session_start_program "$work" "$program"
"$xwin" wait "$SESSION_TITLE" "$SESSION_START_SECONDS" >/dev/null ||
    fail "no window \"$SESSION_TITLE\""
"$xwin" settle "$SESSION_TITLE" "$SESSION_SETTLE_SECONDS" >/dev/null || fail "the window moves on"
# The open button's middle, then the path into the dialog's name field.
"$xwin" click "$SESSION_TITLE" 76 150 || fail "no click"
"$xwin" focused '打开' 10 || fail "no open dialog with the keyboard focus"
"$xwin" key ctrl+a \; type "$picture" \; key Return || fail "could not type into the dialog"
"$xwin" gone '打开' 10 || fail "the open dialog stays"
# The canvas (at 24,184 in the window) is 800 x 600 now: its corners and its middle.
for point in '26 186' '821 186' '26 781' '821 781' '424 484'; do
    seen=
    for _ in $(seq 50); do
        # shellcheck disable=SC2086 # the point is two words on purpose
        seen=$("$xwin" colour "$SESSION_TITLE" $point) || fail "no window to read"
        [ "$seen" = '128 128 128' ] && break
        sleep 0.1
    done
    [ "$seen" = '128 128 128' ] || fail "the canvas shows $seen at $point, not the picture's grey"
done
session_close "$xwin" "$SESSION_TITLE" "$SESSION_EXIT_SECONDS" || fail "no normal end"
echo "a picture larger than the layout: the grown window shows all of it"
