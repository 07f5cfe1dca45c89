#!/usr/bin/env bash
# wine_clipboard.sh <folder with tessivo.exe> <xwin> <session.sh> <wine prefix> <png_bmp.py>: the
# Windows build under wine on a private Xvfb display, with a picture on the X clipboard that xclip
# offers as image/bmp only, which wine hands to Windows programs as a DIB. Ctrl+V in the caption
# box opens it: the window takes the size rule's outer size for the picture. Ctrl+C puts the
# canvas back on the clipboard, which xclip reads as image/png: the picture's size, and its
# pixels wherever the caption does not lie.
set -euo pipefail
folder=$1
xwin=$2
prefix=$4
pictures=$5
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
session_require Xvfb wine xclip python3

title=$SESSION_TITLE
start_seconds=60
exit_seconds=20
caption_box='150 40'
width=600
height=350
# Right of the caption label (6 + 386 pixels wide): only the picture.
clear_of_caption=392

work=$(mktemp -d)
xclip_pid=
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
    [ -z "$xclip_pid" ] || kill "$xclip_pid" 2>/dev/null || true
    session_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output" >&2
    cat "$work/program.log" >&2 || true
    exit 1
}

export WINEPREFIX=$prefix WINEDEBUG=-all
python3 "$pictures" make "$work/picture.png" "$work/picture.bmp" "$width" "$height"
session_start_xvfb "$work"
cp -r "$folder" "$work/program"
(cd "$work/program" && exec wine ./tessivo.exe) >"$work/program.log" 2>&1 &
SESSION_PROGRAM_PID=$!
found=$("$xwin" wait "$title" "$start_seconds") || fail "no window \"$title\""
# wine's own frame: the window's outer size is 463 x 491 at the start.
read -r _ _ _ start_width start_height <<<"$found"
frame_width=$((463 - start_width))
frame_height=$((491 - start_height))

xclip -quiet -selection clipboard -t image/bmp -i "$work/picture.bmp" >/dev/null 2>&1 &
xclip_pid=$!
for _ in $(seq 100); do
    xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q -x image/bmp && break
    sleep 0.1
done
# shellcheck disable=SC2086 # the points are two words on purpose
"$xwin" click "$title" $caption_box \; key ctrl+End ctrl+v || fail "no keys"
expected="$((width + 40 - frame_width)) $((height + 225 - frame_height))"
size=
for _ in $(seq 100); do
    found=$("$xwin" wait "$title" 1) || fail "the window disappeared"
    read -r _ _ _ shown_width shown_height <<<"$found"
    size="$shown_width $shown_height"
    [ "$size" = "$expected" ] && break
    sleep 0.1
done
[ "$size" = "$expected" ] || fail "after the paste the window's inside is '$size', expected '$expected'"

# shellcheck disable=SC2086
"$xwin" click "$title" $caption_box \; key ctrl+End ctrl+c || fail "no keys"
copied=
for _ in $(seq 100); do
    if xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q -x image/png; then
        xclip -o -selection clipboard -t image/png >"$work/copied.png" 2>/dev/null && copied=1 && break
    fi
    sleep 0.1
done
[ -n "$copied" ] || fail "Ctrl+C put no image/png on the clipboard"
differing=$(python3 "$pictures" same "$work/copied.png" "$work/picture.bmp" "$clear_of_caption") ||
    fail "the copied picture differs from the pasted one: $differing"

session_close "$xwin" "$title" "$exit_seconds" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
echo "under wine: a DIB on the clipboard pastes at its size rule, Ctrl+C gives its pixels back"
