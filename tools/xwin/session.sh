# shellcheck shell=bash
# Sourced by tools/headless and the end-to-end tests: the program on a private Xvfb display.
#   session_start_xvfb <work-dir>        starts Xvfb on a free display and exports DISPLAY
#   session_start_program <work-dir> <program>
#                                        runs a copy of the program from <work-dir>/program, so
#                                        what it writes beside itself stays out of the build
#   session_wait_exit <seconds>          waits for the program; sets SESSION_EXIT_CODE
#   session_stop                         ends whatever is still running
# Nothing here kills by name: only the processes started here, by their ids.

SESSION_SCREEN=1280x1024x24
SESSION_XVFB_PID=
SESSION_PROGRAM_PID=
SESSION_EXIT_CODE=

session_start_xvfb() {
    local work=$1 number=
    mkfifo "$work/displayfd"
    # Xvfb writes its display number to the descriptor once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "$SESSION_SCREEN" -nolisten tcp \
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
    (cd "$work/program" && QT_QPA_PLATFORM=xcb exec "./$(basename "$program")") \
        >"$work/program.log" 2>&1 &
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
    for pid in $SESSION_PROGRAM_PID $SESSION_XVFB_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    SESSION_PROGRAM_PID=
    SESSION_XVFB_PID=
}
