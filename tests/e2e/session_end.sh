#!/usr/bin/env bash
# session_end.sh <program> <xwin> <session.sh> <picture>: the real program on a private Xvfb
# display, ended by SIGTERM, SIGINT and SIGHUP as a log-out, a shut-down or Ctrl+C would, with
# nothing open and with each modal window open (the open, save and colour dialogs, a message
# box). Each run must end as the close box ends it: exit code 0 and no music file left, nothing
# else left in the program directory. Then a save that is confirmed the moment the signal comes
# must leave the existing file either as it was or completely written; and one during the open
# of a JPEG that takes seconds to decode must stop the decode. Then the display server
# ends under the running program: the music file must still go.
set -euo pipefail
program=$1
xwin=$2
picture=$(realpath "$4")
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb cjpeg perl

title=$SESSION_TITLE
open_title='打开'
save_title='Tessivo未命名'
colour_title='颜色'
start_seconds=30
dialog_seconds=10
exit_seconds=10
music_file=liangzhu.mid
program_name=$(basename "$program")
# Points of the main window, its own coordinates: the middle of each control.
open_button='76 150'
save_button='223 150'
colour_picker='436 46'
# From the current colour in the palette popup back to its last entry, "其它颜色...".
colour_keys=(shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
    shift+Tab space)

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
current=
fail() {
    session_fail "($current) $*"
}

start_case() {
    current=$1
    local dir=$work/$1/program
    mkdir -p "$dir"
    cp "$program" "$dir/"
    session_run_copy "$dir/$program_name" "$work/$1/program.log"
    "$xwin" wait "$title" "$start_seconds" >/dev/null || fail "no window \"$title\""
    [ -f "$dir/$music_file" ] || fail "$music_file was not written at the start"
}

# type_path <dialog title> <path>: the path into the file dialog's name field, then Return.
type_path() {
    "$xwin" focused "$1" "$dialog_seconds" || fail "no dialog \"$1\" with the keyboard focus"
    "$xwin" key ctrl+a \; type "$2" \; key Return || fail "could not type into \"$1\""
}

# show_modal <kind>: brings up one modal window over the main window.
show_modal() {
    # shellcheck disable=SC2086 # the points are two words on purpose
    case $1 in
    none) ;;
    open)
        "$xwin" click "$title" $open_button || fail "no click"
        "$xwin" wait "$open_title" "$dialog_seconds" >/dev/null || fail "no open dialog"
        ;;
    save)
        "$xwin" click "$title" $save_button || fail "no click"
        "$xwin" wait "$save_title" "$dialog_seconds" >/dev/null || fail "no save dialog"
        ;;
    colour)
        "$xwin" click "$title" $colour_picker \; popup "$dialog_seconds" \; key "${colour_keys[@]}" ||
            fail "could not open the colour dialog"
        "$xwin" wait "$colour_title" "$dialog_seconds" >/dev/null || fail "no colour dialog"
        ;;
    message)
        # A folder that is a file: the save dialog says the path does not exist, in a message
        # box of its own title over it.
        "$xwin" click "$title" $save_button || fail "no click"
        type_path "$save_title" "$work/$current/program/$program_name/unsaved.jpg"
        "$xwin" count "$save_title" 2 "$dialog_seconds" || fail "no message box"
        ;;
    esac
}

# end_by <signal>: sends it and checks the end: exit code 0, no sanitizer report.
end_by() {
    kill -s "$1" "$SESSION_PROGRAM_PID"
    session_wait_exit "$exit_seconds" || fail "still running ${exit_seconds} s after SIG$1"
    [ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE after SIG$1, expected 0"
    if grep -q -E 'Sanitizer|runtime error' "$work/$current/program.log"; then
        fail "a sanitizer report"
    fi
}

# holds_only <name>...: the program directory holds exactly these entries.
holds_only() {
    local found expected
    found=$(find "$work/$current/program" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
    expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    [ "$found" = "$expected" ] || fail "the program directory holds '$found', expected '$expected'"
}

session_start_xvfb "$work"

for signal in TERM INT HUP; do
    for modal in none open save colour message; do
        start_case "$signal-$modal"
        show_modal "$modal"
        end_by "$signal"
        holds_only "$program_name"
    done
done
echo "SIGTERM, SIGINT, SIGHUP; nothing open, open, save and colour dialog, message box: exit code 0, no $music_file"

# SIGTERM during the open of a JPEG whose decode takes seconds: 712 bytes, progressive and
# arithmetic-coded, with refinement scans, claiming 15800 x 15800. cjpeg codes a flat 16 x 16
# picture with that scan script; the frame's size is then written over, and the decoder reads the
# missing data as zeros. The decode must stop and the program end as it ends at any other moment.
long_decode=$work/long-decode.jpg
scans=$work/long-decode-scans.txt
{
    echo '0,1,2: 0-0, 0, 0;'
    for component in 0 1 2; do
        echo "$component: 1-63, 0, 10;"
        for bit in 9 8 7 6 5 4 3 2 1 0; do
            echo "$component: 1-63, $((bit + 1)), $bit;"
        done
    done
} >"$scans"
perl -e 'print "P6\n16 16\n255\n", "\x80" x (16 * 16 * 3)' |
    cjpeg -arithmetic -sample 1x1 -scans "$scans" |
    perl -e 'local $/; my $d = <STDIN>; my $i = index($d, "\xFF\xCA");
        die "no frame header\n" if $i < 0;
        substr($d, $i + 5, 4) = pack("nn", 15800, 15800); print $d' >"$long_decode"
start_case long-decode
# shellcheck disable=SC2086 # the points are two words on purpose
"$xwin" click "$title" $open_button || fail "no click"
type_path "$open_title" "$long_decode"
"$xwin" gone "$open_title" "$dialog_seconds" || fail "the open dialog stays"
sleep 0.3
sent=$(date +%s%N)
end_by TERM
ended_ms=$((($(date +%s%N) - sent) / 1000000))
holds_only "$program_name"
grep -q 'not shown: stopped as the program ends' "$work/$current/program.log" ||
    fail "the decode was not stopped"
echo "SIGTERM during a long decode ($(stat -c %s "$long_decode") bytes): stopped, exit code 0 after ${ended_ms} ms, no $music_file"

# A save confirmed at the moment the signal comes: the old file stays or the new one is whole.
start_case save-in-progress
target=$work/$current/program/saved.jpg
echo "the file as it was" >"$target"
before=$(mktemp -p "$work")
cp "$target" "$before"
# shellcheck disable=SC2086 # the points are two words on purpose
"$xwin" click "$title" $open_button || fail "no click"
type_path "$open_title" "$picture"
"$xwin" gone "$open_title" "$dialog_seconds" \; settle "$title" "$dialog_seconds" ||
    fail "the open dialog stays"
# shellcheck disable=SC2086 # the points are two words on purpose
"$xwin" click "$title" $save_button || fail "no click"
type_path "$save_title" "$target"
# Qt's overwrite question, over the save dialog of the same title.
"$xwin" count "$save_title" 2 "$dialog_seconds" \; focused "$save_title" "$dialog_seconds" \; key y || fail "no overwrite question"
end_by TERM
holds_only "$program_name" saved.jpg
width=400
height=268
whole=$((54 + (width * 3 + 3) / 4 * 4 * height))
size=$(stat -c %s "$target")
if cmp -s "$target" "$before"; then
    echo "save at the signal: the file as it was"
elif [ "$(head -c 2 "$target")" = BM ] && [ "$size" -eq "$whole" ]; then
    echo "save at the signal: the whole new file, $size bytes"
else
    fail "saved.jpg is neither the old file nor a whole ${width} x ${height} BMP ($size bytes)"
fi

# The display server ends: Qt ends the process (exit code 1), the music file goes all the same.
# Qt's exit() from inside the event loop leaves all it holds allocated: no leak of ours.
ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" start_case display-lost
kill "$SESSION_XVFB_PID"
wait "$SESSION_XVFB_PID" 2>/dev/null || true
SESSION_XVFB_PID=
session_wait_exit "$exit_seconds" || fail "still running ${exit_seconds} s after the display ended"
holds_only "$program_name"
if grep -q -E 'Sanitizer|runtime error' "$work/$current/program.log"; then
    fail "a sanitizer report"
fi
echo "display lost: exit code $SESSION_EXIT_CODE, no $music_file"
