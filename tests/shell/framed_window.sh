#!/usr/bin/env bash
# framed_window.sh <program> <xwin> <session.sh>: the real program under a window manager that
# frames its windows (openbox on a private Xvfb display). The outer size, frame included, must
# still be 463 x 491, centred on the 1280 x 1024 screen, and the close box must end the program
# with exit code 0.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb openbox

title=$SESSION_TITLE
expected=$SESSION_CENTRED_GEOMETRY # of the frame
wm_seconds=30
start_seconds=30
settle_seconds=5
exit_seconds=10

work=$(mktemp -d)
wm_pid=
cleanup() {
    session_stop
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { session_fail "$@"; }

session_start_xvfb "$work"
# openbox runs its start-up command once it manages the screen.
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq $((wm_seconds * 10))); do
    [ -e "$work/wm-ready" ] && break
    sleep 0.1
done
[ -e "$work/wm-ready" ] || fail "openbox did not start: $(cat "$work/openbox.log")"

session_start_program "$work" "$program"
"$xwin" wait "$title" "$start_seconds" >/dev/null || fail "no window \"$title\""
# The frame arrives after the window is mapped; the program then fits its client area into it.
geometry=$(session_settled_geometry "$xwin" "$title" "$expected" "$settle_seconds") ||
    fail "the window disappeared"
[ "$geometry" = "$expected" ] || fail "frame at x y width height '$geometry', expected '$expected'"

session_close "$xwin" "$title" "$exit_seconds" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
echo "framed window $geometry, closed, exit code 0"
