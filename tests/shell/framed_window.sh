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

wm_seconds=30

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

# The frame arrives after the window is mapped; the program then fits its client area into it.
session_centred_run "$work" "$program" "$xwin" frame
echo "framed window $SESSION_GEOMETRY, closed, exit code 0"
