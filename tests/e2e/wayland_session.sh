#!/usr/bin/env bash
# wayland_session.sh <program> <xwin> <session.sh>: the real program in a Wayland session as GNOME
# starts it (XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME, WAYLAND_DISPLAY and the DISPLAY
# of XWayland), on a headless weston of its own:
#   - without DISPLAY: on native Wayland it starts, draws its window, prints nothing and ends
#     with 0 when the session asks it to;
#   - QT_QPA_PLATFORM=wayland set by the user with DISPLAY there too: native Wayland all the same;
#   - with XWayland under weston's X window manager: the window is an X window, nothing is
#     printed, the close box ends it with 0;
#   - with XWayland under an X window manager that honours a window's own placement as GNOME's
#     does (openbox): centred at the start, and again at its new size after a dropped picture
#     opens. weston's places every X window itself, and now and then keeps the width of a window
#     that grows in two steps, the height and then the width, as an open grows it.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require weston Xwayland weston-screenshooter openbox cjpeg perl

title=$SESSION_TITLE
screen_width=1280
screen_height=1024
# The fresh window's outer size, Qt's own title bar included where it draws one; at least this
# many of its pixels differ from the bare desktop.
fresh_width=463
fresh_height=491
drawn_pixels=$((fresh_width * fresh_height * 9 / 10))
# weston's panel, whose clock may change between two pictures of the desktop.
panel='0 0 1280 40'

work=$(mktemp -d)
weston_pid=
xwayland_pid=
openbox_pid=
stop_all() {
    local pid
    for pid in $SESSION_PROGRAM_PID $openbox_pid $xwayland_pid $weston_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop_all EXIT
fail() { session_fail "$@"; }

# weston's own runtime folder: its socket and every client's stay out of the machine's.
runtime=$work/runtime
mkdir -m 700 "$runtime"
socket=tessivo-wayland-$$
# --debug offers the screenshot protocol; headless, weston has no seat, so nothing types.
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --no-config --debug \
    --socket="$socket" --xwayland --width=$screen_width --height=$screen_height \
    --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!
x_display=
for _ in $(seq 100); do
    # Until weston has written its log, sed finds no file, which must not end the script.
    x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" \
        2>/dev/null || true)
    [ -S "$runtime/$socket" ] && [ -n "$x_display" ] && break
    if ! kill -0 "$weston_pid" 2>/dev/null; then
        echo "weston cannot start here: skipped"
        cat "$work/weston.out" "$work/weston.log" 2>/dev/null
        exit 77
    fi
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ] || [ -z "$x_display" ]; then
    fail "weston offers no socket or X server"
fi

# screenshot <file>: what weston's screen shows.
screenshot() {
    rm -f "$work"/shots/wayland-screenshot-*.png
    mkdir -p "$work/shots"
    (cd "$work/shots" && XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket weston-screenshooter) ||
        fail "no screenshot from weston"
    mv "$work"/shots/wayland-screenshot-*.png "$1"
}
# desktop_shot <file>: the desktop once it has stayed the same for a second: the shell has drawn
# it, and weston has faded out any window that closed.
desktop_shot() {
    local seen='' same=0
    screenshot "$1"
    for _ in $(seq 100); do
        sleep 0.2
        screenshot "$work/again.png"
        # shellcheck disable=SC2086 # the area is four words
        seen=$("$xwin" differ "$1" "$work/again.png" $panel) || fail "no comparison"
        if [ "$seen" = 0 ]; then
            same=$((same + 1))
            [ "$same" -lt 5 ] || return 0
        else
            same=0
            mv "$work/again.png" "$1"
        fi
    done
    fail "the desktop keeps changing: $seen"
}

# run_in_session <log> <display or empty> [VARIABLE=value...]: a copy of the program from a folder
# of its own, with a GNOME Wayland session's variables and none of Qt's.
run_in_session() {
    local log=$1 display=$2
    shift 2
    rm -rf "$work/program"
    mkdir -p "$work/program"
    cp "$program" "$work/program/"
    SESSION_PROGRAM_LOG=$log
    (
        cd "$work/program"
        exec env -u QT_QPA_PLATFORM -u DISPLAY ${display:+"DISPLAY=$display"} \
            XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland \
            XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome "$@" "./$(basename "$program")"
    ) >"$log" 2>&1 &
    SESSION_PROGRAM_PID=$!
}

printed_nothing() {
    [ ! -s "$SESSION_PROGRAM_LOG" ] || fail "$1: the program printed something"
}

picture=$work/red.jpg
perl -e 'print "P6\n800 600\n255\n", pack("C3", 255, 0, 0) x (800 * 600)' | cjpeg -quality 95 >"$picture"
# The outer size the size rule gives an 800 x 600 picture.
opened_width=840
opened_height=825

# --- Native Wayland, first: no X window has been on the screen yet, so the desktop is bare.
export DISPLAY=$x_display
desktop_shot "$work/desktop.png"
# drawn <differ's answer>: what changed on the screen is just the window, and most of it.
drawn() {
    local count=${1%% in *} area=${1##* }
    [ "$area" = "$fresh_width"x"$fresh_height" ] && [ "$count" -ge "$drawn_pixels" ]
}
# native_run <what> <display or empty> [VARIABLE=value...]: the window drawn on the Wayland
# screen, no X window of it, nothing printed, exit code 0 after the session's request to end.
native_run() {
    local what=$1 seen=
    shift
    run_in_session "$work/native.log" "$@"
    for _ in $(seq 100); do
        kill -0 "$SESSION_PROGRAM_PID" 2>/dev/null || fail "$what: the program ended by itself"
        screenshot "$work/native.png"
        # shellcheck disable=SC2086 # the area is four words
        seen=$("$xwin" differ "$work/desktop.png" "$work/native.png" $panel) ||
            fail "no comparison"
        drawn "$seen" && break
        sleep 0.3
    done
    drawn "$seen" || fail "$what: the screen shows no window of its size (changed: $seen)"
    ! "$xwin" list | grep -qF "$title" || fail "$what: the window is on X"
    kill -TERM "$SESSION_PROGRAM_PID"
    session_wait_exit "$SESSION_EXIT_SECONDS" || fail "$what: no end after the request"
    [ "$SESSION_EXIT_CODE" -eq 0 ] || fail "$what: exit code $SESSION_EXIT_CODE, expected 0"
    printed_nothing "$what"
    echo "$what: drawn on Wayland ($seen), ended with 0, nothing printed"
}
# On native Wayland a module that Qt's Wayland plugin unloads at the end leaves one allocation
# that LeakSanitizer cannot name; leaks are checked on the X runs below and in every other test.
no_leak_check="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
native_run "without DISPLAY" "" "$no_leak_check"
native_run "QT_QPA_PLATFORM=wayland with DISPLAY" "$x_display" QT_QPA_PLATFORM=wayland "$no_leak_check"

# --- XWayland under weston's X window manager.
run_in_session "$work/xwayland.log" "$x_display"
"$xwin" wait "$title" "$SESSION_START_SECONDS" >/dev/null ||
    fail "no X window \"$title\" on XWayland"
"$xwin" settle "$title" "$SESSION_SETTLE_SECONDS" >/dev/null || fail "the window moves on"
session_close "$xwin" "$title" "$SESSION_EXIT_SECONDS" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
printed_nothing "on XWayland"
echo "XWayland under weston: an X window, closed with 0, nothing printed"

# --- XWayland of its own on the same weston, openbox its window manager.
mkfifo "$work/displayfd"
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket Xwayland -rootless -noreset -nolisten tcp \
    -displayfd 3 3>"$work/displayfd" >"$work/xwayland-own.log" 2>&1 &
xwayland_pid=$!
read -r -t 30 number <"$work/displayfd" || fail "Xwayland did not start: $(cat "$work/xwayland-own.log")"
export DISPLAY=:$number
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 300); do
    [ -e "$work/wm-ready" ] && break
    sleep 0.1
done
[ -e "$work/wm-ready" ] || fail "openbox did not start: $(cat "$work/openbox.log")"
run_in_session "$work/placed.log" "$DISPLAY"
"$xwin" wait "$title" "$SESSION_START_SECONDS" >/dev/null ||
    fail "no X window \"$title\" on XWayland"
geometry=$(session_settled_geometry "$xwin" "$title" "$SESSION_CENTRED_GEOMETRY" \
    "$SESSION_SETTLE_SECONDS") || fail "the window disappeared"
[ "$geometry" = "$SESSION_CENTRED_GEOMETRY" ] ||
    fail "at the start: x y width height '$geometry', expected '$SESSION_CENTRED_GEOMETRY'"
"$xwin" drop "$title" 100 100 "$picture" || fail "the window did not take the drop"
expected="$(((screen_width - opened_width) / 2)) $(((screen_height - opened_height) / 2))"
expected="$expected $opened_width $opened_height"
geometry=$(session_settled_geometry "$xwin" "$title" "$expected" "$SESSION_SETTLE_SECONDS") ||
    fail "the window disappeared"
[ "$geometry" = "$expected" ] ||
    fail "after the open: x y width height '$geometry', expected '$expected'"
session_close "$xwin" "$title" "$SESSION_EXIT_SECONDS" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
printed_nothing "on XWayland under openbox"
echo "XWayland under openbox: centred at the start and after the open ($geometry)"
kill "$openbox_pid" "$xwayland_pid"
wait "$openbox_pid" "$xwayland_pid" 2>/dev/null || true
openbox_pid=
xwayland_pid=
