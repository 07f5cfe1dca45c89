#!/usr/bin/env bash
# close_during_drag.sh <program> <xwin> <session.sh>: the real program on a private Xvfb display;
# the left button pressed on the caption and the pointer moved, so the caption's move loop runs,
# then the window-manager close request with the button still down. The program must end with
# exit code 0, no music file left and no sanitizer report (run it from the sanitized build).
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb

title=$SESSION_TITLE
start_seconds=30
exit_seconds=10
music_file=liangzhu.mid
# In the main window's own coordinates: a point on the caption, and two points it is dragged to.
grab='74 234'
along='100 250'
to='130 270'

work=$(mktemp -d)
trap '"$xwin" release >/dev/null 2>&1 || true; session_stop; rm -rf "$work"' EXIT

session_start_xvfb "$work"
session_start_program "$work" "$program"
"$xwin" wait "$title" "$start_seconds" >/dev/null || session_fail "no window \"$title\""
"$xwin" settle "$title" "$start_seconds" \; shot "$title" "$work/before.png" || session_fail "no picture"
# changed_from <earlier.png> <shot.png>: takes pictures of the window until one differs from the
# earlier one. Only the move loop moves the caption while the button is down.
changed_from() {
    for _ in $(seq $((start_seconds * 10))); do
        "$xwin" shot "$title" "$2" || session_fail "no picture while dragging"
        cmp -s "$1" "$2" || return 0
        sleep 0.1
    done
    return 1
}
# shellcheck disable=SC2086 # the points are two words on purpose
"$xwin" press "$title" $grab \; move "$title" $along || session_fail "could not drag"
changed_from "$work/before.png" "$work/along.png" || session_fail "the caption did not follow the pointer"
# shellcheck disable=SC2086 # the point is two words on purpose
"$xwin" move "$title" $to || session_fail "could not drag on"
changed_from "$work/along.png" "$work/dragged.png" || session_fail "the caption stopped following the pointer"
session_close "$xwin" "$title" "$exit_seconds" || session_fail "no end after the close request"
[ "$SESSION_EXIT_CODE" -eq 0 ] || session_fail "exit code $SESSION_EXIT_CODE, expected 0"
if grep -q -E 'Sanitizer|runtime error' "$work/program.log"; then
    session_fail "a sanitizer report"
fi
[ ! -e "$work/program/$music_file" ] || session_fail "$music_file is left in the program directory"
echo "closed during a drag: exit code 0, no $music_file, no sanitizer report"
