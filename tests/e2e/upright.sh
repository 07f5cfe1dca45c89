#!/usr/bin/env bash
# upright.sh <program> <xwin> <session.sh> [openbox]: a portrait photo as a phone stores it,
# 800 x 600 on its side with EXIF orientation 6 (big-endian, as cameras write it), opened through
# the dialog in the real program on a private Xvfb display, with no window manager or under
# openbox: the window takes the size rule's outer size for the upright 600 x 800 picture (its
# frame included), centred, the canvas shows it upright, and the file saved through the save
# dialog is the upright 600 x 800 picture.
set -euo pipefail
program=$1
xwin=$2
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$3"
wm=${4:-}
case $wm in
'' | openbox) ;;
*)
    echo "unknown mode $wm" >&2
    exit 2
    ;;
esac
session_require Xvfb cjpeg perl
[ -z "$wm" ] || session_require "$wm"
# The 640 x 1025 window whole on the screen.
SESSION_SCREEN=1600x1200x24
screen_width=1600
screen_height=1200

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
canvas_x=24
canvas_y=184

# Stored as the camera saw it lying: red, green (top); blue, white (bottom).
perl -e 'my ($w, $h) = (800, 600); print "P6\n$w $h\n255\n";
    for my $y (0 .. $h - 1) { for my $x (0 .. $w - 1) {
        print pack("C3", $y < $h / 2 ? ($x < $w / 2 ? (255, 0, 0) : (0, 255, 0))
                                     : ($x < $w / 2 ? (0, 0, 255) : (255, 255, 255))) } }' |
    cjpeg -quality 95 >"$work/stored.jpg"
# An APP1 "Exif" segment right after the start marker: TIFF header "MM", 42, IFD0 at 8; one
# entry: Orientation (0x0112), SHORT, count 1, value 6; no next IFD.
perl -e 'local $/; my $jpeg = <STDIN>;
    my $tiff = "MM" . pack("nN", 42, 8) . pack("n", 1) . pack("nnNnn", 0x0112, 3, 1, 6, 0)
        . pack("N", 0);
    my $payload = "Exif\0\0" . $tiff;
    print substr($jpeg, 0, 2), "\xFF\xE1", pack("n", length($payload) + 2), $payload,
        substr($jpeg, 2)' <"$work/stored.jpg" >"$work/portrait.jpg"

# near <what> <seen "r g b"> <wanted "r g b">: within the JPEG's error.
near() {
    local what=$1 seen wanted i
    read -r -a seen <<<"$2"
    read -r -a wanted <<<"$3"
    [ "${#seen[@]}" -eq 3 ] || session_fail "$what: no colour read"
    for i in 0 1 2; do
        if [ $((seen[i] - wanted[i])) -gt 12 ] || [ $((wanted[i] - seen[i])) -gt 12 ]; then
            session_fail "$what shows '$2', expected '$3'"
        fi
    done
}

# Upright: blue, red (top); white, green (bottom). Points of the picture, each with its colour.
points=("150 200 0 0 255" "450 200 255 0 0" "150 600 255 255 255" "450 600 0 255 0")

session_start_xvfb "$work"
[ -z "$wm" ] || session_start_openbox "$work"
session_start_program "$work" "$program"
"$xwin" wait "$SESSION_TITLE" "$SESSION_START_SECONDS" >/dev/null ||
    session_fail "no window \"$SESSION_TITLE\""
"$xwin" settle "$SESSION_TITLE" "$SESSION_SETTLE_SECONDS" >/dev/null ||
    session_fail "the window moves on"

"$xwin" click "$SESSION_TITLE" 76 150 \; focused '打开' 10 \; key ctrl+a \; \
    type "$work/portrait.jpg" || session_fail "no open dialog to type into"
for _ in 1 2; do
    "$xwin" key Return || session_fail "no Return"
    "$xwin" gone '打开' 2 2>/dev/null && break
done
# 600 + 40 wide, 800 + 225 high, centred.
expected="$(((screen_width - 640) / 2)) $(((screen_height - 1025) / 2)) 640 1025"
geometry=$(session_settled_geometry "$xwin" "$SESSION_TITLE" "$expected" "$SESSION_SETTLE_SECONDS") ||
    session_fail "the window disappeared"
[ "$geometry" = "$expected" ] ||
    session_fail "after opening the portrait: x y width height '$geometry', expected '$expected'"
for point in "${points[@]}"; do
    read -r x y r g b <<<"$point"
    "$xwin" waitcolour "$SESSION_TITLE" $((canvas_x + x)) $((canvas_y + y)) "$r" "$g" "$b" 5 \
        >/dev/null 2>&1 || true
    near "the canvas at $x,$y" "$("$xwin" colour "$SESSION_TITLE" $((canvas_x + x)) \
        $((canvas_y + y)))" "$r $g $b"
done
echo "opened upright: window $geometry"

saved=$work/saved.jpg
"$xwin" click "$SESSION_TITLE" 223 150 \; focused 'Tessivo未命名' 10 \; key ctrl+a \; \
    type "$saved" \; key Return \; gone 'Tessivo未命名' 10 || session_fail "could not save"
for _ in $(seq 50); do
    [ -s "$saved" ] && break
    sleep 0.1
done
# The BMP's size, then each point's colour: rows bottom-up, blue first, padded to 4 bytes.
read -r width height < <(perl -e 'open(my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
    my ($w, $h) = unpack("l<l<", substr($d, 18, 8)); print "$w $h\n"' "$saved")
[ "$width $height" = "600 800" ] || session_fail "saved $width x $height, expected 600 x 800"
for point in "${points[@]}"; do
    read -r x y r g b <<<"$point"
    pixel=$(perl -e 'open(my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
        my ($x, $y) = @ARGV[1, 2]; my ($w, $h) = unpack("l<l<", substr($d, 18, 8));
        my $offset = unpack("V", substr($d, 10, 4)); my $row = int(($w * 3 + 3) / 4) * 4;
        my ($b, $g, $r) = unpack("C3", substr($d, $offset + ($h - 1 - $y) * $row + 3 * $x, 3));
        print "$r $g $b\n"' "$saved" "$x" "$y")
    near "the saved file at $x,$y" "$pixel" "$r $g $b"
done
echo "saved upright: $width x $height"

session_close "$xwin" "$SESSION_TITLE" "$SESSION_EXIT_SECONDS" || session_fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || session_fail "exit code $SESSION_EXIT_CODE, expected 0"
