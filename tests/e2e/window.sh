#!/usr/bin/env bash
# window.sh <program> <xwin> <session.sh>: starts the real program on a private Xvfb display
# from a copy in an empty directory, checks the main window's outer size and its place centred
# on the 1280 x 1024 screen, closes it with the window-manager close request and checks that
# the program ends with exit code 0 and leaves no music file behind.
set -euo pipefail
program=$1
xwin=$2
skipped=77
if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: skipped"
    exit "$skipped"
fi
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"

title='Tessivo工具V1.2 - dovrik'
expected='408 266 463 491' # x y width height: (1280 - 463) / 2, (1024 - 491) / 2
start_seconds=30
settle_seconds=5
exit_seconds=10
music_file=liangzhu.mid

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output" >&2
    cat "$work/program.log" >&2 || true
    exit 1
}

session_start_xvfb "$work"
session_start_program "$work" "$program"
found=$("$xwin" wait "$title" "$start_seconds") || fail "no window \"$title\""

# Qt may place the window once more right after mapping it: give it a moment to settle.
geometry=${found#* }
for _ in $(seq $((settle_seconds * 10))); do
    [ "$geometry" = "$expected" ] && break
    sleep 0.1
    found=$("$xwin" wait "$title" 1) || fail "the window disappeared"
    geometry=${found#* }
done
[ "$geometry" = "$expected" ] || fail "window at x y width height '$geometry', expected '$expected'"

"$xwin" close "$title" || fail "could not send the close request"
session_wait_exit "$exit_seconds" || fail "the program still runs ${exit_seconds} s after the close request"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
[ ! -e "$work/program/$music_file" ] || fail "$music_file is left in the program directory"
echo "window $geometry, closed, exit code 0"
