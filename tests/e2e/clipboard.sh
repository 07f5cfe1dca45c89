#!/usr/bin/env bash
# clipboard.sh <program> <xwin> <session.sh> <png_bmp.py>: the real program and the X clipboard,
# which xclip serves and reads:
#   - a PNG offered as image/png and nothing else, Ctrl+V in the caption box: the window takes the
#     outer size its size rule gives the picture, centred, the caption box keeps its text, and
#     the saved file is the one saved after opening the same picture from a BMP file;
#   - Ctrl+C with nothing selected: what xclip reads as image/png shows the saved file's pixels;
#   - text on the clipboard, Ctrl+V in the caption box: the text goes into the caption, the
#     picture stays; Ctrl+C with the caption selected gives the caption's text.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
pictures=$4
session_require Xvfb xclip python3

title=$SESSION_TITLE
open_title='打开'
save_title='Tessivo未命名'
dialog_seconds=10
# Points of the main window, its own coordinates.
caption_box='150 40'
open_button='76 150'
save_button='223 150'
width=600
height=350
# The size rule: the picture plus 40 and 225, centred on the 1280 x 1024 screen.
opened_geometry="$(((1280 - width - 40) / 2)) $(((1024 - height - 225) / 2)) $((width + 40)) $((height + 225))"
whole_file=$((54 + (width * 3 + 3) / 4 * 4 * height))

work=$(mktemp -d)
xclip_pid=
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
    [ -z "$xclip_pid" ] || kill "$xclip_pid" 2>/dev/null || true
    session_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() { session_fail "$@"; }

# offer <type> <file>: xclip owns the clipboard with the file as that one type; it ends when
# another program takes the clipboard.
offer() {
    [ -z "$xclip_pid" ] || kill "$xclip_pid" 2>/dev/null || true
    xclip -quiet -selection clipboard -t "$1" -i "$2" >/dev/null 2>&1 &
    xclip_pid=$!
    for _ in $(seq 100); do
        [ "$(xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -v -x -e TARGETS -e TIMESTAMP)" = "$1" ] &&
            return 0
        sleep 0.1
    done
    fail "xclip does not offer $1"
}

# caption_text: the caption box's whole text, selected and copied with the keys.
caption_text() {
    # shellcheck disable=SC2086 # the points are two words on purpose
    "$xwin" click "$title" $caption_box \; key ctrl+a ctrl+c || fail "no keys"
    for _ in $(seq 50); do
        if xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q -x UTF8_STRING; then
            xclip -o -selection clipboard -t UTF8_STRING && return 0
        fi
        sleep 0.1
    done
    fail "the caption's text is not on the clipboard"
}

settled_at() {
    local geometry
    geometry=$(session_settled_geometry "$xwin" "$title" "$1" "$SESSION_SETTLE_SECONDS") ||
        fail "the window disappeared"
    [ "$geometry" = "$1" ] || fail "$2: x y width height '$geometry', expected '$1'"
}

# through_dialog <button> <dialog title> <path>: the path typed into the dialog and confirmed;
# returns once the dialog has gone.
through_dialog() {
    # shellcheck disable=SC2086 # the points are two words on purpose
    "$xwin" click "$title" $1 || fail "no click"
    "$xwin" focused "$2" "$dialog_seconds" || fail "no dialog \"$2\" with the keyboard focus"
    "$xwin" key ctrl+a \; type "$3" || fail "could not type into \"$2\""
    # A completion list that shows may take the first Return for itself.
    for _ in 1 2; do
        "$xwin" key Return || fail "no Return"
        "$xwin" gone "$2" 2 2>/dev/null && return 0
    done
    fail "the dialog \"$2\" stays"
}

# save_to <file>: saved through the dialog; returns once the whole file is there.
save_to() {
    through_dialog "$save_button" "$save_title" "$1"
    for _ in $(seq 100); do
        [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$whole_file" ] && return 0
        sleep 0.1
    done
    fail "no $width x $height file saved at $1"
}

python3 "$pictures" make "$work/picture.png" "$work/picture.bmp" "$width" "$height"

session_start_xvfb "$work"
session_start_program "$work" "$program"
"$xwin" wait "$title" "$SESSION_START_SECONDS" >/dev/null || fail "no window \"$title\""
settled_at "$SESSION_CENTRED_GEOMETRY" "at the start"
caption=$(caption_text)
[ -n "$caption" ] || fail "the caption box gave no text"

offer image/png "$work/picture.png"
# shellcheck disable=SC2086
"$xwin" click "$title" $caption_box \; key ctrl+End ctrl+v || fail "no keys"
settled_at "$opened_geometry" "after the paste"
[ "$(caption_text)" = "$caption" ] || fail "the paste changed the caption's text"
save_to "$work/pasted.bmp"

# shellcheck disable=SC2086
"$xwin" click "$title" $caption_box \; key ctrl+End ctrl+c || fail "no keys"
copied=
for _ in $(seq 50); do
    if xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q -x image/png; then
        xclip -o -selection clipboard -t image/png >"$work/copied.png" && copied=1 && break
    fi
    sleep 0.1
done
[ -n "$copied" ] || fail "Ctrl+C put no image/png on the clipboard"
differing=$(python3 "$pictures" same "$work/copied.png" "$work/pasted.bmp") ||
    fail "the copied picture is not the saved one: $differing"

through_dialog "$open_button" "$open_title" "$work/picture.bmp"
settled_at "$opened_geometry" "after opening the same picture"
save_to "$work/opened.bmp"
cmp -s "$work/pasted.bmp" "$work/opened.bmp" ||
    fail "the pasted picture saves otherwise than the same picture opened from a file"

printf '%s' ' 粘贴的文字' >"$work/text"
offer UTF8_STRING "$work/text"
# shellcheck disable=SC2086
"$xwin" click "$title" $caption_box \; key ctrl+End ctrl+v || fail "no keys"
[ "$(caption_text)" = "$caption 粘贴的文字" ] || fail "the text was not pasted into the caption"
settled_at "$opened_geometry" "after pasting text"
save_to "$work/with-text.bmp"
! cmp -s "$work/opened.bmp" "$work/with-text.bmp" || fail "the pasted text shows nowhere"

session_close "$xwin" "$title" "$SESSION_EXIT_SECONDS" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
echo "X clipboard: a PNG pasted opens and saves as the file would, Ctrl+C gives the saved pixels, text pastes as text"
