#!/usr/bin/env bash
# framed_window.sh <program> <xwin> <session.sh>: the real program under a window manager that
# frames its windows (openbox on a private Xvfb display). The outer size, frame included, must
# still be 463 x 491, centred on the 1280 x 1024 screen, and the close box must end the program
# with exit code 0.
set -euo pipefail
program=$1
xwin=$2
skipped=77
for tool in Xvfb openbox; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: skipped"
        exit "$skipped"
    fi
done
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"

title='Tessivo工具V1.2 - dovrik'
expected='408 266 463 491' # x y width height of the frame: (1280 - 463) / 2, (1024 - 491) / 2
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
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output" >&2
    cat "$work/program.log" >&2 || true
    exit 1
}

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
found=$("$xwin" wait "$title" "$start_seconds") || fail "no window \"$title\""
# The frame arrives after the window is mapped; the program then fits its client area into it.
geometry=${found#* }
for _ in $(seq $((settle_seconds * 10))); do
    [ "$geometry" = "$expected" ] && break
    sleep 0.1
    found=$("$xwin" wait "$title" 1) || fail "the window disappeared"
    geometry=${found#* }
done
[ "$geometry" = "$expected" ] || fail "frame at x y width height '$geometry', expected '$expected'"

"$xwin" close "$title" || fail "could not send the close request"
session_wait_exit "$exit_seconds" || fail "the program still runs ${exit_seconds} s after the close request"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
echo "framed window $geometry, closed, exit code 0"
