#!/usr/bin/env bash
# lifecycle.sh <program> <xwin> <session.sh> <tune>: what a run finds and leaves in its program
# directory. Each case runs a copy of the real program from its own directory on a private Xvfb
# display and closes it with the window-manager close request:
#   clean directory      the tune is written while it runs; nothing is left
#   a file left behind   it is deleted while the run is silent; the tune is written at the close
#   the same once more   silent again, the tune left again
#   unwritable directory nothing is ever written (root writes anywhere: chattr +i stops it)
#   a read-only tune     is neither deleted nor rewritten; it plays and stays
#   a directory of that name stays
#   started through a link the program directory is the program file's, links resolved: the
#                        tune is written there (as for /usr/bin/tessivo -> ../lib/tessivo/tessivo),
#                        never beside the link nor in the working directory
set -euo pipefail
program=$1
xwin=$2
tune=$4
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb

title=$SESSION_TITLE
start_seconds=$SESSION_START_SECONDS
exit_seconds=$SESSION_EXIT_SECONDS
music_file=liangzhu.mid

work=$(mktemp -d)
immutable=
cleanup() {
    session_stop
    [ -n "$immutable" ] && chattr -i "$immutable" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
current=
fail() { session_fail "($current) $*"; }

# Starts the copy already placed in <case>/program.
start_copy() {
    session_run_copy "$work/$1/program/$(basename "$program")" "$work/$1/program.log"
}

prepare() {
    current=$1
    mkdir -p "$work/$1/program"
    cp "$program" "$work/$1/program/"
}

# Runs the prepared case up to its shown window, checks what the running program's directory
# holds ($2), closes it and checks the exit code.
run_case() {
    local case=$1 while_running=$2
    start_copy "$case"
    "$xwin" wait "$title" "$start_seconds" >/dev/null || fail "no window \"$title\""
    check "$case" "$while_running" "while running"
    "$xwin" close "$title" || fail "could not send the close request"
    session_wait_exit "$exit_seconds" || fail "still running ${exit_seconds} s after the close"
    [ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
}

# check <case> tune|none|directory <when>
check() {
    local path=$work/$1/program/$music_file
    case $2 in
    tune) cmp -s "$path" "$tune" || fail "$3: $music_file is not the tune byte for byte" ;;
    none) [ ! -e "$path" ] || fail "$3: $music_file exists" ;;
    directory) [ -d "$path" ] || fail "$3: the directory $music_file is gone" ;;
    esac
}

session_start_xvfb "$work"

prepare clean
run_case clean tune
check clean none "after closing"

prepare left_behind
echo "left by an earlier run" >"$work/left_behind/program/$music_file"
run_case left_behind none
check left_behind tune "after closing"
current=once_more
run_case left_behind none
check left_behind tune "after closing again"

prepare read_only
cp "$tune" "$work/read_only/program/$music_file"
chmod a-w "$work/read_only/program/$music_file"
run_case read_only tune
check read_only tune "after closing"

prepare directory
mkdir "$work/directory/program/$music_file"
run_case directory directory
check directory directory "after closing"

prepare unwritable
if chattr +i "$work/unwritable/program" 2>/dev/null; then
    immutable=$work/unwritable/program
    run_case unwritable none
    check unwritable none "after closing"
    chattr -i "$immutable"
    immutable=
    echo "unwritable directory: silent, nothing left"
else
    echo "unwritable directory: skipped, chattr +i is not supported on this file system"
fi
# The link in bin/, run from bin/ itself: the tune goes beside the program file in lib/tessivo/.
current=linked
mkdir -p "$work/linked/lib/tessivo" "$work/linked/bin"
cp "$program" "$work/linked/lib/tessivo/tessivo"
ln -s ../lib/tessivo/tessivo "$work/linked/bin/tessivo"
session_run_copy "$work/linked/bin/tessivo" "$work/linked/program.log"
"$xwin" wait "$title" "$start_seconds" >/dev/null || fail "no window \"$title\""
cmp -s "$work/linked/lib/tessivo/$music_file" "$tune" ||
    fail "while running: no tune beside the program file in lib/tessivo"
[ ! -e "$work/linked/bin/$music_file" ] || fail "while running: a $music_file beside the link"
"$xwin" close "$title" || fail "could not send the close request"
session_wait_exit "$exit_seconds" || fail "still running ${exit_seconds} s after the close"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
[ -z "$(find "$work/linked" -name "$music_file")" ] || fail "after closing: $music_file left"

echo "clean, left behind (twice), read-only, directory, through a link: as the state table says"
