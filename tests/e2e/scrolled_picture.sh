#!/usr/bin/env bash
# scrolled_picture.sh <program> <xwin> <session.sh> [openbox]: a picture larger than the screen,
# opened through the dialog in the real program on a private 1024 x 768 Xvfb display, with no
# window manager or under openbox:
#   - the window, frame included, lies on the screen, and the tools above the canvas show the
#     same pixels as in the freshly started window;
#   - the caption dragged to the lower right of the view, the wheel (down, Shift+wheel and the
#     horizontal wheel) scrolls to the picture's lower right corner, where its last pixel shows;
#   - the caption dragged again into that corner and saved: the file is the whole picture, pixel
#     for pixel, with the caption in the corner and nowhere else.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
wm=${4:-}
case $wm in
'' | openbox) ;;
*)
    echo "unknown window manager $wm" >&2
    exit 2
    ;;
esac
session_require Xvfb python3
[ -z "$wm" ] || session_require "$wm"
SESSION_SCREEN=1024x768x24
screen_width=1024
screen_height=768
# Larger than the screen both ways, smaller than twice the view, so that two drags reach the corner.
picture_width=1300
picture_height=900
# Where the layout puts the canvas in the window.
canvas_x=24
canvas_y=184

title=$SESSION_TITLE
save_title='Tessivo未命名'
dialog_seconds=10
# Beside the canvas, over no control.
rest='5 300'
# The open and save buttons and 选择框3, whose looks follow the keyboard focus and the pointer.
focus_moved='9 136 134 28 150 136 147 28 401 65 80 16'

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
fail() { session_fail "$@"; }

# Every pixel tells where it is: red the column's low byte, green the row's, blue their high
# bits (column in the high nibble). The picture as a 24-bit BMP, and the check of a saved one.
python3 - "$work/picture.bmp" "$picture_width" "$picture_height" <<'EOF'
import struct, sys
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
pad = (4 - width * 3 % 4) % 4
rows = []
for y in range(height - 1, -1, -1):
    row = bytearray()
    for x in range(width):
        row += bytes((((x >> 8) << 4) | (y >> 8), y & 0xFF, x & 0xFF))
    rows.append(bytes(row) + b"\0" * pad)
data = b"".join(rows)
with open(path, "wb") as out:
    out.write(b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54 + len(data), 0, 0, 54, 40, width, height,
                                  1, 24, 0, len(data), 0, 0, 0, 0) + data)
EOF

session_start_xvfb "$work"
[ -z "$wm" ] || session_start_openbox "$work"
session_start_program "$work" "$program"
"$xwin" wait "$title" "$SESSION_START_SECONDS" >/dev/null || fail "no window \"$title\""
"$xwin" settle "$title" "$SESSION_SETTLE_SECONDS" >/dev/null || fail "the window moves on"
# shellcheck disable=SC2086
"$xwin" move "$title" $rest || fail "no pointer"
fresh_size=$("$xwin" size "$title") || fail "no window"
above="0 0 ${fresh_size% *} $canvas_y"
# shellcheck disable=SC2086
"$xwin" still "$title" 300 10 \; shot "$title" "$work/fresh.png" $above || fail "no window to read"

"$xwin" click "$title" 76 150 || fail "no click"
"$xwin" focused '打开' "$dialog_seconds" || fail "no open dialog with the keyboard focus"
"$xwin" key ctrl+a \; type "$work/picture.bmp" \; key Return || fail "could not type into the dialog"
for _ in 1 2; do
    "$xwin" gone '打开' 2 2>/dev/null && break
    # A completion list that shows may take the first Return for itself.
    "$xwin" key Return || fail "no Return"
done
"$xwin" gone '打开' 2 || fail "the open dialog stays"
"$xwin" settle "$title" "$SESSION_SETTLE_SECONDS" >/dev/null || fail "the window moves on"

# The window, frame and title bar included, on the screen; every tool as in the fresh window.
read -r _ x y width height < <("$xwin" wait "$title" 1) || fail "no window"
if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + width)) -gt "$screen_width" ] ||
    [ $((y + height)) -gt "$screen_height" ]; then
    fail "the window at x y width height '$x $y $width $height' leaves the ${screen_width} x" \
        "${screen_height} screen"
fi
read -r client_width client_height < <("$xwin" size "$title") || fail "no window"
# shellcheck disable=SC2086
"$xwin" move "$title" $rest \; still "$title" 300 10 \; shot "$title" "$work/above.png" $above ||
    fail "no window to read"
# shellcheck disable=SC2086
seen=$("$xwin" differ "$work/fresh.png" "$work/above.png" $focus_moved) || fail "no comparison"
[ "$seen" = 0 ] || fail "the tools above the canvas differ from the fresh window: $seen pixels"
echo "the ${width} x ${height} window lies on the screen with every tool"

# offset: how far the view is scrolled, read from the pixel at the canvas's place.
offset() {
    local red green blue
    read -r red green blue < <("$xwin" colour "$title" "$canvas_x" "$canvas_y") ||
        fail "no colour to read"
    echo "$(((blue >> 4) << 8 | red)) $(((blue & 15) << 8 | green))"
}
[ "$(offset)" = '0 0' ] || fail "the picture is scrolled before any wheel: $(offset)"

# A point well inside the view's lower right, whatever the frame and the scroll bars take.
near_x=$((client_width - 60))
near_y=$((client_height - 60))
# The caption, grabbed near its top-left corner, into the lower right of the first view.
"$xwin" press "$title" $((canvas_x + 10)) $((canvas_y + 10)) \; \
    move "$title" $((near_x / 2)) $((near_y / 2)) \; move "$title" "$near_x" "$near_y" \; release ||
    fail "could not drag the caption"

# To the lower right corner: down, then across with Shift and with the horizontal wheel.
"$xwin" wheel "$title" 300 400 down 40 \; still "$title" 300 10 || fail "no wheel"
read -r offset_x offset_y < <(offset)
if [ "$offset_x" != 0 ] || [ "$offset_y" -le 0 ]; then
    fail "the wheel scrolled to $offset_x $offset_y"
fi
"$xwin" wheel "$title" 300 400 down 1 shift \; still "$title" 300 10 || fail "no wheel"
read -r shifted_x shifted_y < <(offset)
if [ "$shifted_x" -le 0 ] || [ "$shifted_y" != "$offset_y" ]; then
    fail "Shift+wheel scrolled from $offset_x $offset_y to $shifted_x $shifted_y"
fi
"$xwin" wheel "$title" 300 400 right 40 \; still "$title" 300 10 || fail "no wheel"
read -r offset_x offset_y < <(offset)
if [ "$offset_x" -le 0 ] || [ "$offset_y" -le 0 ]; then
    fail "the wheel scrolled to $offset_x $offset_y"
fi
last_x=$((canvas_x + picture_width - 1 - offset_x))
last_y=$((canvas_y + picture_height - 1 - offset_y))
last=$("$xwin" colour "$title" "$last_x" "$last_y") || fail "no colour to read"
expected="$(((picture_width - 1) & 255)) $(((picture_height - 1) & 255))"
expected="$expected $((((picture_width - 1) >> 8) << 4 | (picture_height - 1) >> 8))"
[ "$last" = "$expected" ] ||
    fail "scrolled to $offset_x $offset_y, $last_x $last_y shows $last, not the last pixel"
echo "scrolled to $offset_x $offset_y: the picture's last pixel shows at $last_x $last_y"
# The tools above stay where they were.
# shellcheck disable=SC2086
"$xwin" move "$title" $rest \; still "$title" 300 10 \; shot "$title" "$work/above.png" $above ||
    fail "no window to read"
# shellcheck disable=SC2086
seen=$("$xwin" differ "$work/fresh.png" "$work/above.png" $focus_moved) || fail "no comparison"
[ "$seen" = 0 ] || fail "scrolling changed the tools above the canvas: $seen pixels"

# The point of the caption grabbed first now shows in the view; from there into the picture's
# corner, with room for the caption's first lines.
grab_x=$((near_x - offset_x))
grab_y=$((near_y - offset_y))
drop_x=$((last_x - 300))
drop_y=$((last_y - 90))
"$xwin" press "$title" "$grab_x" "$grab_y" \; move "$title" $((drop_x - 5)) $((drop_y - 5)) \; \
    move "$title" "$drop_x" "$drop_y" \; release || fail "could not drag the caption again"
# Where the caption's rectangle starts on the picture now: the grabbed point is 4, 2 inside it
# (the caption starts at 6, 8).
caption_x=$((drop_x - canvas_x + offset_x - 4))
caption_y=$((drop_y - canvas_y + offset_y - 2))

"$xwin" click "$title" 223 150 || fail "no click on the save button"
"$xwin" focused "$save_title" "$dialog_seconds" || fail "no save dialog with the keyboard focus"
"$xwin" key ctrl+a \; type "$work/saved.jpg" \; key Return || fail "could not type into the dialog"
"$xwin" gone "$save_title" "$dialog_seconds" || fail "the save dialog stays"
for _ in $(seq 100); do
    [ -s "$work/saved.jpg" ] && break
    sleep 0.1
done
python3 - "$work/saved.jpg" "$picture_width" "$picture_height" "$caption_x" "$caption_y" <<'EOF' ||
import struct, sys
path, width, height, left, top = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, "rb").read()
if data[:2] != b"BM":
    sys.exit("the saved file is no BMP")
offset, = struct.unpack_from("<I", data, 10)
w, h, planes, bits = struct.unpack_from("<iiHH", data, 18)
if (w, h, bits) != (width, height, 24):
    sys.exit(f"the saved picture is {w} x {h} at {bits} bits, not {width} x {height} at 24")
stride = (width * 3 + 3) // 4 * 4
caption = stray = 0
for y in range(height):
    row = offset + (height - 1 - y) * stride
    for x in range(width):
        b, g, r = data[row + 3 * x:row + 3 * x + 3]
        if (r, g, b) == (x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8)):
            continue
        # The caption's rectangle is 386 x 528; its glyphs lie in its top-left part.
        if left <= x < left + 386 and top <= y < top + 528:
            caption += 1
        else:
            stray += 1
if stray:
    sys.exit(f"{stray} pixels away from the caption's last place differ from the picture")
if caption < 100:
    sys.exit(f"only {caption} caption pixels at {left}, {top}")
print(f"saved {width} x {height}: the whole picture, {caption} caption pixels at {left}, {top}")
EOF
    fail "the saved picture is not the whole picture with the caption where it was dropped"

session_close "$xwin" "$title" "$SESSION_EXIT_SECONDS" || fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE, expected 0"
