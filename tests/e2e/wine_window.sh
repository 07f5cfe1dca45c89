#!/usr/bin/env bash
# wine_window.sh <folder with tessivo.exe> <xwin> <session.sh> <wine prefix> [screenshot.png]:
# the Windows build under wine on a private Xvfb display, run from a copy of its folder (from the
# folder itself with WINE_WINDOW_IN_PLACE=1, as for the program a setup has installed). Its
# window shows the title and the texts of the layout (dark ink where each label, button and
# check box says something), the tune is written beside the program while it runs, and the
# window-manager close request ends it with exit code 0 and the tune deleted. Run again, the
# session's end (wineboot --end-session: WM_QUERYENDSESSION, WM_ENDSESSION, then wine stops the
# process as Windows does) deletes the tune too: Qt quits at WM_ENDSESSION, closing the window
# as its close button does. With WINE_WINDOW_TUNE_KEPT=1 the folder carries the tune as the setup
# program installs it, read-only: it is there all along, and both ends leave it as it was.
set -euo pipefail
folder=$1
xwin=$2
prefix=$4
shot=${5:-}
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb wine convert

title='Tessivo工具V1.2 - dovrik'
start_seconds=60
music_seconds=15
exit_seconds=20
music_file=liangzhu.mid

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output" >&2
    cat "$work/program.log" >&2 || true
    exit 1
}

export WINEPREFIX=$prefix WINEDEBUG=-all
kept=${WINE_WINDOW_TUNE_KEPT:-}
# tune_left <when>: the tune is gone, or with a kept tune, there as it was.
tune_left() {
    if [ -n "$kept" ]; then
        cmp -s "$program/$music_file" "$work/kept.mid" || fail "$music_file changed or gone $1"
    else
        [ ! -e "$program/$music_file" ] || fail "$music_file is left behind $1"
    fi
}
start() {
    (cd "$program" && exec wine ./tessivo.exe) >"$work/program.log" 2>&1 &
    SESSION_PROGRAM_PID=$!
    "$xwin" wait "$title" "$start_seconds" >/dev/null || fail "no window \"$title\""
    for _ in $(seq $((music_seconds * 10))); do
        [ -s "$program/$music_file" ] && break
        sleep 0.1
    done
    [ -s "$program/$music_file" ] || fail "no $music_file beside the program within ${music_seconds} s"
}

session_start_xvfb "$work"
if [ -n "${WINE_WINDOW_IN_PLACE:-}" ]; then
    program=$folder
else
    program=$work/program
    cp -r "$folder" "$program"
fi
if [ -n "$kept" ]; then
    cp "$program/$music_file" "$work/kept.mid" || fail "no $music_file in $program to keep"
fi
start
shot=${shot:-$work/shot.png}
# Client rectangles of the texts (name x y width height), as the layout places them; 3 pixels in
# from each side, clear of frames. An empty control has no dark pixel there.
texts=$(cat <<'RECTANGLES'
编辑框1 9 8 288 70
标签3 305 13 27 16
组合框1 337 11 100 20
标签4 305 38 30 16
标签5 386 39 28 16
选择框1 306 65 48 16
选择框2 355 65 44 16
选择框3 401 65 60 16
标签6 8 80 440 48
按钮1 9 136 134 28
按钮2 150 136 147 28
按钮3 306 136 149 28
RECTANGLES
)
# Prints each text that shows no ink in a fresh screenshot.
blank_texts() {
    "$xwin" shot "$title" "$shot" || fail "no screenshot"
    while read -r name x y width height; do
        ink=$(convert "$shot" -crop "$((width - 6))x$((height - 6))+$((x + 3))+$((y + 3))" \
            -colorspace gray -threshold 50% -negate -format '%[fx:mean]' info:)
        awk -v ink="$ink" 'BEGIN { exit !(ink > 0.004) }' || echo "$name shows no text (ink $ink)"
    done <<<"$texts"
}
# The texts are painted soon after the window is shown: look until all of them are.
for _ in $(seq $((start_seconds * 2))); do
    blank=$(blank_texts)
    [ -z "$blank" ] && break
    sleep 0.5
done
[ -z "$blank" ] || fail "$blank"
session_close "$xwin" "$title" "$exit_seconds" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
tune_left "after the close"

start
wineboot --end-session || fail "wineboot --end-session failed"
session_wait_exit "$exit_seconds" || fail "still running ${exit_seconds} s after the session's end"
tune_left "at the session's end"
while_running="written while it ran" left=deleted
[ -z "$kept" ] || { while_running="read-only, there all along"; left="kept as it was"; }
echo "window shown with its texts, $music_file $while_running; the close request: exit code 0," \
    "$music_file $left; the session's end: $music_file $left"
