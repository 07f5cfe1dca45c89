# shellcheck shell=bash
# Sourced by tools/headless and the end-to-end tests: the program on a private Xvfb display.
#   session_start_xvfb <work-dir> [option...]
#                                        starts Xvfb on a free display, with the options given
#                                        besides its own, and exports DISPLAY
#   session_start_program <work-dir> <program>
#                                        runs a copy of the program from <work-dir>/program, so
#                                        what it writes beside itself stays out of the build
#   session_run_copy <copy> <log>        runs a copy already placed in its own directory
#   session_wait_exit <seconds>          waits for the program; sets SESSION_EXIT_CODE
#   session_stop                         ends whatever is still running
#   session_centred_run, session_fail, session_close and the rest: below, each with its use
# Nothing here kills by name: only the processes started here, by their ids.

# The main window's title, as ui/layout.cpp gives it: the scripts find the window by it.
# shellcheck disable=SC2034 # the SESSION_ values are read by the scripts that source this file
SESSION_TITLE='Tessivo工具V1.2 - dovrik'
SESSION_SCREEN=1280x1024x24
# x y width height of the 463 x 491 main window centred on that screen:
# (1280 - 463) / 2, (1024 - 491) / 2.
# shellcheck disable=SC2034 # read by the scripts that source this file
SESSION_CENTRED_GEOMETRY='408 266 463 491'
SESSION_XVFB_PID=
SESSION_WM_PID=
SESSION_PROGRAM_PID=
SESSION_PROGRAM_LOG=
SESSION_EXIT_CODE=

session_start_xvfb() {
    local work=$1 number=
    shift
    mkfifo "$work/displayfd"
    # Xvfb writes its display number to the descriptor once it accepts clients. -noreset: what a
    # script sets on the root window (xprop's X resources) outlives the client that set it. The
    # server is started here itself, never through a function or a subshell, so that the id kept
    # is its own and session_stop ends it.
    command Xvfb -displayfd 3 -noreset -screen 0 "$SESSION_SCREEN" -nolisten tcp "$@" \
        3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
    SESSION_XVFB_PID=$!
    if ! read -r -t 30 number <"$work/displayfd" || [ -z "$number" ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
}

session_start_program() {
    local work=$1 program=$2
    mkdir -p "$work/program"
    cp "$program" "$work/program/"
    session_run_copy "$work/program/$(basename "$program")" "$work/program.log"
}

# session_run_copy <copy> <log>: runs the program copy from its own directory, output to <log>.
session_run_copy() {
    local copy=$1
    SESSION_PROGRAM_LOG=$2
    (cd "$(dirname "$copy")" && QT_QPA_PLATFORM=xcb exec "./$(basename "$copy")") \
        >"$SESSION_PROGRAM_LOG" 2>&1 &
    SESSION_PROGRAM_PID=$!
}

# shellcheck disable=SC2034 # SESSION_EXIT_CODE is read by the scripts that source this file
session_wait_exit() {
    local seconds=$1 waited=0
    while kill -0 "$SESSION_PROGRAM_PID" 2>/dev/null; do
        if [ "$waited" -ge $((seconds * 10)) ]; then
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    SESSION_EXIT_CODE=0
    wait "$SESSION_PROGRAM_PID" || SESSION_EXIT_CODE=$?
    SESSION_PROGRAM_PID=
}

session_stop() {
    local pid
    for pid in $SESSION_PROGRAM_PID $SESSION_WM_PID $SESSION_XVFB_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    SESSION_PROGRAM_PID=
    SESSION_WM_PID=
    SESSION_XVFB_PID=
}

# session_start_openbox <work-dir>: openbox on the display, once it manages the screen (it runs
# its start-up command then); session_stop ends it. Fails through session_fail.
session_start_openbox() {
    local work=$1
    openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
    SESSION_WM_PID=$!
    for _ in $(seq 300); do
        [ -e "$work/wm-ready" ] && return 0
        sleep 0.1
    done
    session_fail "openbox did not start: $(cat "$work/openbox.log")"
}

# session_fail <message>: says why a check failed, shows the program's output and exits 1.
session_fail() {
    echo "FAIL: $*" >&2
    if [ -n "$SESSION_PROGRAM_LOG" ] && [ -f "$SESSION_PROGRAM_LOG" ]; then
        echo "--- program output" >&2
        cat "$SESSION_PROGRAM_LOG" >&2
    fi
    exit 1
}

# session_require <tool>...: exits with CTest's skip code when a tool is missing.
session_require() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool is not installed: skipped"
            exit 77
        fi
    done
}

# session_settled_geometry <xwin> <title> <expected "x y w h"> <seconds>: prints the window's
# geometry once it is the expected one, or the last one seen when time runs out. Qt and window
# managers may place a window once more right after it is mapped.
session_settled_geometry() {
    local xwin=$1 title=$2 expected=$3 seconds=$4 found geometry=
    for _ in $(seq $((seconds * 10))); do
        found=$("$xwin" wait "$title" 1) || return 1
        geometry=${found#* }
        [ "$geometry" = "$expected" ] && break
        sleep 0.1
    done
    echo "$geometry"
}

# session_close <xwin> <title> <seconds>: the window-manager close request, then the wait for
# the program's end; sets SESSION_EXIT_CODE.
session_close() {
    local xwin=$1 title=$2 seconds=$3
    "$xwin" close "$title" || { echo "could not send the close request" >&2; return 1; }
    session_wait_exit "$seconds" ||
        { echo "the program still runs ${seconds} s after the close request" >&2; return 1; }
}

# session_centred_run <work-dir> <program> <xwin> <what>: starts the program, waits for its window,
# checks that <what> (the window, or its frame under a window manager) settles centred at
# SESSION_CENTRED_GEOMETRY, closes it and checks the exit code 0. Fails through session_fail;
# sets SESSION_GEOMETRY to the geometry seen.
SESSION_START_SECONDS=30
SESSION_SETTLE_SECONDS=5
SESSION_EXIT_SECONDS=10
# shellcheck disable=SC2034 # read by the scripts that source this file
SESSION_GEOMETRY=
session_centred_run() {
    local work=$1 program=$2 xwin=$3 what=$4 expected=$SESSION_CENTRED_GEOMETRY
    session_start_program "$work" "$program"
    "$xwin" wait "$SESSION_TITLE" "$SESSION_START_SECONDS" >/dev/null ||
        session_fail "no window \"$SESSION_TITLE\""
    SESSION_GEOMETRY=$(session_settled_geometry "$xwin" "$SESSION_TITLE" "$expected" \
        "$SESSION_SETTLE_SECONDS") || session_fail "the window disappeared"
    [ "$SESSION_GEOMETRY" = "$expected" ] ||
        session_fail "$what at x y width height '$SESSION_GEOMETRY', expected '$expected'"
    session_close "$xwin" "$SESSION_TITLE" "$SESSION_EXIT_SECONDS" || session_fail "no normal end"
    [ "$SESSION_EXIT_CODE" -eq 0 ] || session_fail "exit code $SESSION_EXIT_CODE, expected 0"
}
