#!/usr/bin/env bash
# wine_sound.sh <folder with tessivo.exe> <xwin> <session.sh> <wine prefix> <stand-in winmm.dll>:
# the Windows build's sound under wine, through a stand-in winmm.dll placed beside a copy of the
# program (WINEDLLOVERRIDES=winmm=n,b) that logs what it is sent with microsecond timestamps.
# A short test tune is placed beside the program as a read-only liangzhu.mid, which the program
# cannot delete and so plays (TESSIVO_WINE_SOUND_TUNE=embedded plays the program's own tune
# instead, for 80 s). With a MIDI device, with and without a wave device: every channel message
# of the file in order over more than one pass, each within 2 ms of its time, the repeat without
# a gap, the reset and close at exit, no wave device opened. Without a MIDI device: silent, the
# window up as fast, nothing printed, exit code 0. Then a driver that says no, as the stand-in
# plays one on demand: one that keeps its own division, one that refuses a buffer, one that keeps
# its buffers through the reset at exit. Each plays in time, with no note left sounding, and ends
# with 0; what it refused is logged once, in the sound category.
set -euo pipefail
folder=$1
xwin=$2
prefix=$4
standin=$5
here=$(cd "$(dirname "$0")" && pwd)
check="$here/wine_sound_check.py"
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb wine python3 x86_64-w64-mingw32-objdump

title=$SESSION_TITLE
start_seconds=60
exit_seconds=20
music_file=liangzhu.mid

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
# TESSIVO_WINE_SOUND_KEEP=<folder>: the stand-in's logs are copied there, pass or fail.
keep() {
    if [ -n "${TESSIVO_WINE_SOUND_KEEP:-}" ]; then
        cp "$work"/*.log "$TESSIVO_WINE_SOUND_KEEP/" 2>/dev/null || true
    fi
}
fail() {
    echo "FAIL: $*" >&2
    keep
    for output in "$work"/*.out; do
        [ -s "$output" ] && { echo "--- $(basename "$output")" >&2; cat "$output" >&2; }
    done
    exit 1
}

tune=$work/tune.mid
if [ "${TESSIVO_WINE_SOUND_TUNE:-}" = embedded ]; then
    tune=
    play_seconds=80
else
    python3 "$check" tune "$tune"
    play_seconds=17 # the test tune is 7 s a pass
fi

export WINEPREFIX=$prefix WINEDEBUG=-all
niceness=0
[ "$(id -u)" -eq 0 ] && niceness=-10
# run <name> <midi devices> <wave devices> <seconds of music> [<refusal logged> VARIABLE=value...]:
# one run from a fresh copy; the stand-in logs to <name>.log, the program's output goes to
# <name>.out. With a refusal, the variables go to the stand-in, and the program's own log lines
# must be of the sound category, each once, one of them naming the refusal; else it prints
# nothing. Qt's warnings go to the debugger on Windows unless they are asked onto the standard
# error, by a variable that wine hands a program only from a batch file.
run() {
    local name=$1 midi=$2 wave=$3 seconds=$4 refusal=${5:-} started shown
    shift $(($# < 5 ? $# : 5))
    rm -rf "$work/program"
    cp -r "$folder" "$work/program"
    cp "$standin" "$work/program/winmm.dll"
    if [ -n "$tune" ]; then
        cp "$tune" "$work/program/$music_file"
        chmod a-w "$work/program/$music_file"
    fi
    : >"$work/$name.log"
    local start=(wine ./tessivo.exe)
    if [ -n "$refusal" ]; then
        printf '@set QT_FORCE_STDERR_LOGGING=1\r\n@tessivo.exe\r\n' >"$work/program/logged.bat"
        start=(wine cmd /c logged.bat)
    fi
    started=$(date +%s%N)
    # Raised above the machine's other work where allowed: the stand-in's player thread stands
    # for a driver's timer, which a busy machine's builds would otherwise delay by milliseconds.
    (cd "$work/program" && WINEDLLOVERRIDES=winmm=n,b WINMM_STANDIN_LOG="Z:$work/$name.log" \
        WINMM_STANDIN_MIDI=$midi WINMM_STANDIN_WAVE=$wave exec env "$@" nice -n "$niceness" \
        "${start[@]}") >"$work/$name.out" 2>&1 &
    SESSION_PROGRAM_PID=$!
    "$xwin" wait "$title" "$start_seconds" >/dev/null || fail "$name: no window \"$title\""
    shown=$((($(date +%s%N) - started) / 1000000))
    echo "$name: window up after $shown ms"
    sleep "$seconds"
    session_close "$xwin" "$title" "$exit_seconds" || fail "$name: no normal end"
    [ "$SESSION_EXIT_CODE" -eq 0 ] || fail "$name: exit code $SESSION_EXIT_CODE, expected 0"
    if [ -z "$refusal" ]; then
        [ ! -s "$work/$name.out" ] || fail "$name: the program printed something"
    else
        grep '^tessivo\.' "$work/$name.out" | grep -qv '^tessivo\.sound: ' &&
            fail "$name: the program logged more than the sound category's refusals"
        [ -z "$(grep '^tessivo\.' "$work/$name.out" | sort | uniq -d)" ] ||
            fail "$name: a refusal logged twice"
        grep -qF "$refusal" "$work/$name.out" || fail "$name: no \"$refusal\" logged"
    fi
    [ -n "$tune" ] || [ ! -e "$work/program/$music_file" ] || fail "$name: $music_file left behind"
}

# The override replaces winmm for the whole process: the stand-in must serve every winmm call that
# the program, Qt's DLLs and its plugins import.
exports=$(x86_64-w64-mingw32-objdump -p "$standin" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk '/\[ *[0-9]+\]/ { print $NF }' | sort)
for file in "$folder"/*.exe "$folder"/*.dll "$folder"/*/*.dll; do
    for name in $(x86_64-w64-mingw32-objdump -p "$file" |
        awk '/DLL Name:/ { dll = tolower($3) } dll == "winmm.dll" && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z]/ { print $3 }'); do
        grep -qx "$name" <<<"$exports" || fail "$(basename "$file") imports $name from winmm, which the stand-in lacks"
    done
done

session_start_xvfb "$work"
played=${tune:-$here/../../resources/$music_file}
# Every run is checked before the verdict, so that a failure shows all three.
failed=
run midi-and-wave 1 1 "$play_seconds"
python3 "$check" played "$work/midi-and-wave.log" "$played" || failed="$failed midi-and-wave"
run midi-only 1 0 "$play_seconds"
python3 "$check" played "$work/midi-only.log" "$played" || failed="$failed midi-only"
run no-midi 0 1 3
python3 "$check" silent "$work/no-midi.log" || failed="$failed no-midi"
run refused-division 1 0 "$play_seconds" "midiStreamProperty(MIDIPROP_SET | MIDIPROP_TIMEDIV)" \
    WINMM_STANDIN_REFUSE_TIMEDIV=1
python3 "$check" refused-division "$work/refused-division.log" "$played" ||
    failed="$failed refused-division"
run lost-buffer 1 0 "$play_seconds" "midiStreamOut failed" WINMM_STANDIN_FAIL_STREAMOUT=6
python3 "$check" lost-buffer "$work/lost-buffer.log" "$played" || failed="$failed lost-buffer"
run held 1 0 "$play_seconds" "kept" WINMM_STANDIN_HOLD=1
python3 "$check" held "$work/held.log" "$played" || failed="$failed held"
[ -z "$failed" ] || fail "the sound was wrong in:$failed (see above)"
keep
echo "sound under wine: every message in order and in time, with and without a wave device;" \
    "silent without a MIDI device; in time, no note left sounding and a clean end with a" \
    "driver that keeps its division, refuses a buffer or keeps its buffers"
