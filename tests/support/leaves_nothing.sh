#!/usr/bin/env bash
# leaves_nothing.sh <script> [argument...]: runs a test script that starts processes of its own (an
# X server, a window manager, the program, a D-Bus session) and fails when any of them is still
# running once the script has ended, however far from the script it has moved (a new parent, a
# session of its own). Every process the script starts carries one mark in its environment, so
# they are found by it; whatever is left is named, ended by its id and reported. The script's own
# exit code passes through otherwise, a skip (77) included.
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: leaves_nothing.sh <script> [argument...]" >&2
    exit 2
fi
mark="TESSIVO_TEST_RUN=$$.$(date +%s%N)"
status=0
env "$mark" "$@" || status=$?

# marked: the ids of the running processes that carry the mark (never this script, which lacks it).
marked() {
    grep -alzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}
# A process the script ended may take a moment to go; one that stays that long is left behind.
left=$(marked)
for _ in $(seq 50); do
    [ -z "$left" ] && break
    sleep 0.1
    left=$(marked)
done
if [ -n "$left" ]; then
    echo "FAIL: $(basename "$1") left processes running:" >&2
    # shellcheck disable=SC2086 # one id a word
    ps -o pid=,ppid=,args= -p "$(echo $left | tr ' ' ',')" >&2 || true
    for pid in $left; do
        kill "$pid" 2>/dev/null || true
    done
    sleep 1
    for pid in $(marked); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    exit 1
fi
exit "$status"
