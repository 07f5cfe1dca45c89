#!/usr/bin/env bash
# window.sh <program> <xwin> <session.sh>: starts the real program on a private Xvfb display
# from a copy in an empty directory, checks the main window's outer size and its place centred
# on the 1280 x 1024 screen, closes it with the window-manager close request and checks that
# the program ends with exit code 0 and leaves no music file behind.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb

title=$SESSION_TITLE
expected=$SESSION_CENTRED_GEOMETRY
start_seconds=30
settle_seconds=5
exit_seconds=10
music_file=liangzhu.mid

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
fail() { session_fail "$@"; }

session_start_xvfb "$work"
session_start_program "$work" "$program"
"$xwin" wait "$title" "$start_seconds" >/dev/null || fail "no window \"$title\""
geometry=$(session_settled_geometry "$xwin" "$title" "$expected" "$settle_seconds") ||
    fail "the window disappeared"
[ "$geometry" = "$expected" ] || fail "window at x y width height '$geometry', expected '$expected'"

session_close "$xwin" "$title" "$exit_seconds" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
[ ! -e "$work/program/$music_file" ] || fail "$music_file is left in the program directory"
echo "window $geometry, closed, exit code 0"
