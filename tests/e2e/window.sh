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

music_file=liangzhu.mid

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT

session_start_xvfb "$work"
session_centred_run "$work" "$program" "$xwin" window
[ ! -e "$work/program/$music_file" ] ||
    session_fail "$music_file is left in the program directory"
echo "window $SESSION_GEOMETRY, closed, exit code 0"
