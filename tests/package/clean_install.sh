#!/usr/bin/env bash
# clean_install.sh <tessivo_*.deb> <xwin> <session.sh>: installs the package into a fresh minimal
# Debian 12 (debootstrap --variant=minbase) with `apt-get install ./tessivo_*.deb`, as a user
# would, starts /usr/bin/tessivo there as an ordinary user (uid 1000) on a private Xvfb of the
# host and checks that the window comes up with its title, that its Chinese texts are drawn with
# ink and not as missing-glyph boxes, and that the program plays the tune the package put beside
# it: it opens the General MIDI SoundFont, and the tune's file stays as it is. A run as root
# deletes that file and writes it back at the close, the package's bytes. No liangzhu.mid that no
# package owns is left anywhere. Needs root.
#
# The cache (TESSIVO_PACKAGE_CACHE, default /var/cache/tessivo-package), reused when present:
#   bookworm-minbase.tar  the debootstrap result with apt's package lists, unpacked anew each run
#   archives/             every .deb apt fetched, offered to the next run, so a warm run reads
#                         nothing from the network
#   .complete             written after the first run that installed everything: the cache is warm
# With TESSIVO_PACKAGE_WARM_ONLY=1 (CI) a cold cache is skipped (exit 77) instead of filled.
# TESSIVO_PACKAGE_SHOTS=<dir> keeps the two screenshots and their label crops there.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: clean_install.sh <tessivo_*.deb> <xwin> <session.sh>" >&2
    exit 2
fi
deb=$(realpath "$1")
xwin=$(realpath "$2")
session=$(realpath "$3")
cache=${TESSIVO_PACKAGE_CACHE:-/var/cache/tessivo-package}
base=$cache/bookworm-minbase.tar
archives=$cache/archives

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the clean install needs root (debootstrap, chroot, mounts)"
    exit 77
fi
if [ ! -f "$cache/.complete" ] && [ -n "${TESSIVO_PACKAGE_WARM_ONLY:-}" ]; then
    echo "SKIP: the clean-install cache $cache is cold. 'tools/package --test' fills it once" \
        "(1 to 2 minutes, from Debian's mirror); runs after that take 30 to 65 seconds."
    exit 77
fi
# Every mount below lives in a mount namespace of this script's own: whatever ends the script,
# the mounts end with it and never outlive it in the host's tree.
if [ -z "${TESSIVO_CLEAN_INSTALL_NAMESPACE:-}" ]; then
    TESSIVO_CLEAN_INSTALL_NAMESPACE=1 exec unshare --mount --propagation private \
        bash "$0" "$deb" "$xwin" "$session"
fi
# shellcheck source=tools/xwin/session.sh
. "$session"
session_require Xvfb chroot debootstrap inotifywait convert compare

started=$SECONDS
mkdir -p "$cache" "$archives"
exec 9>"$cache/.lock"
flock 9

if [ ! -f "$base" ]; then
    echo "== a minimal Debian 12 into $base (once)"
    made=$cache/base.new
    rm -rf "$made"
    if ! debootstrap --variant=minbase bookworm "$made" >"$cache/debootstrap.log" 2>&1; then
        tail -n 30 "$cache/debootstrap.log" >&2
        exit 1
    fi
    mount -t proc proc "$made/proc"
    chroot "$made" apt-get -o DPkg::Lock::Timeout=600 update -qq
    umount "$made/proc"
    rm -f "$made"/var/cache/apt/archives/*.deb
    tar -C "$made" --numeric-owner -cf "$base.new" .
    mv "$base.new" "$base"
    rm -rf "$made"
fi

work=$(mktemp -d /var/tmp/tessivo-clean-install.XXXXXX)
root=$work/root
mounts=()
cleanup() {
    session_stop
    [ -n "${watcher:-}" ] && { kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true; }
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    # Nothing of the host may be reachable below the root when it is removed.
    if grep -qF " $root/" /proc/self/mountinfo; then
        echo "left $work in place: something is still mounted below it" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
mkdir -p "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mounts+=("$root/proc")
find "$archives" -maxdepth 1 -name '*.deb' -exec ln -t "$root/var/cache/apt/archives" {} +
cp "$deb" "$root/tmp/"
chmod 644 "$root/tmp/$(basename "$deb")"
unpacked=$SECONDS

echo "== apt-get install ./$(basename "$deb")"
if ! chroot "$root" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -q "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1; then
    tail -n 40 "$work/apt.log" >&2
    echo "FAIL: apt-get could not install the package on a clean Debian 12" >&2
    exit 1
fi
# What apt fetched stays for the next run.
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -l -t "$archives" {} +
installed=$SECONDS
grep -E '^(Need to get|After this operation)' "$work/apt.log" || true
echo "fonts with Chinese: $(chroot "$root" fc-list :lang=zh family | wc -l)"

session_start_xvfb "$work"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mounts+=("$root/tmp/.X11-unix")
# Fonts without any Chinese face, for the second run: the same window with missing-glyph boxes.
mkdir -p "$root/tmp/latin-fonts"
cat >"$root/tmp/latin-fonts/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>/tmp/latin-fonts/cache</cachedir>
</fontconfig>
CONF

# The ordinary user who runs the program, as a desktop's first user is made.
user_id=1000
chroot "$root" useradd -m -u "$user_id" -s /bin/bash user
mkdir -m 700 "$root/tmp/runtime-$user_id" "$root/tmp/runtime"
chown "$user_id:$user_id" "$root/tmp/runtime-$user_id"

# run_installed <name> user|root [VAR=value...]: starts /usr/bin/tessivo in the root as the
# ordinary user or as root; waits for the window and photographs it.
run_installed() {
    local name=$1 who=$2
    shift 2
    local as=(--userspec="$user_id:$user_id") home=/home/user runtime=/tmp/runtime-$user_id
    if [ "$who" = root ]; then
        as=()
        home=/root
        runtime=/tmp/runtime
    fi
    SESSION_PROGRAM_LOG=$work/$name.log
    chroot "${as[@]}" "$root" env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
        DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb "$@" /usr/bin/tessivo \
        >"$SESSION_PROGRAM_LOG" 2>&1 &
    SESSION_PROGRAM_PID=$!
    "$xwin" wait "$SESSION_TITLE" 60 >/dev/null ||
        session_fail "no window titled \"$SESSION_TITLE\" from the installed program"
    # The window is mapped before its first paint has reached the screen.
    sleep 1
    "$xwin" shot "$SESSION_TITLE" "$work/$name.png" || session_fail "no screenshot"
}

# The program and its tune as the package lays them out; the tune's checksum as dpkg keeps it.
[ "$(readlink "$root/usr/bin/tessivo")" = ../lib/tessivo/tessivo ] ||
    session_fail "/usr/bin/tessivo is no link to ../lib/tessivo/tessivo"
tune=$root/usr/lib/tessivo/liangzhu.mid
tune_sum=$(sed -n 's|^\([0-9a-f]*\)  usr/lib/tessivo/liangzhu\.mid$|\1|p' \
    "$root/var/lib/dpkg/info/tessivo.md5sums")
[ -n "$tune_sum" ] || session_fail "the package owns no /usr/lib/tessivo/liangzhu.mid"
# same_tune <when>: the tune is there with the package's bytes.
same_tune() {
    [ -f "$tune" ] || session_fail "$1: no $tune"
    [ "$(md5sum <"$tune" | cut -d' ' -f1)" = "$tune_sum" ] ||
        session_fail "$1: $tune is not the package's"
}

# The SoundFont is read once at the start of the music; an inotify watch sees it opened.
sf2=$root/usr/share/sounds/sf2
[ -d "$sf2" ] || session_fail "no SoundFont folder /usr/share/sounds/sf2 after the install"
inotifywait -m -e open --format '%f' "$sf2" >"$work/opened" 2>"$work/inotify.log" &
watcher=$!
for _ in $(seq 100); do
    grep -q 'Watches established' "$work/inotify.log" && break
    sleep 0.1
done
started_program=$SECONDS
run_installed installed user
soundfont=
for _ in $(seq 150); do
    soundfont=$(grep -m1 '\.sf[23]$' "$work/opened" || true)
    [ -n "$soundfont" ] && break
    sleep 0.2
done
[ -n "$soundfont" ] || session_fail "the program opened no SoundFont in /usr/share/sounds/sf2"
same_tune "while the user's run plays"
session_close "$xwin" "$SESSION_TITLE" 20 || session_fail "no normal end"
[ "$SESSION_EXIT_CODE" -eq 0 ] || session_fail "exit code $SESSION_EXIT_CODE"
same_tune "after the user's run"
ran=$SECONDS

run_installed boxes user FONTCONFIG_FILE=/tmp/latin-fonts/fonts.conf
session_close "$xwin" "$SESSION_TITLE" 20 || session_fail "no normal end of the run without Chinese fonts"

# Root may delete the tune: its run does so at the start, silent, and writes it back at the close.
run_installed root root
[ ! -e "$tune" ] || session_fail "a run as root did not delete $tune"
session_close "$xwin" "$SESSION_TITLE" 20 || session_fail "no normal end of the run as root"
[ "$SESSION_EXIT_CODE" -eq 0 ] || session_fail "exit code $SESSION_EXIT_CODE of the run as root"
same_tune "after the run as root"
# Wherever a run may have written one: every liangzhu.mid there is belongs to a package.
while IFS= read -r -d '' found; do
    chroot "$root" dpkg -S "${found#"$root"}" >/dev/null 2>&1 ||
        session_fail "${found#"$root"} belongs to no package"
done < <(find "$root" -xdev -name liangzhu.mid -print0)

# 标签6, the teal two-line note at (8, 80), 440 x 48: its ink, and how much of it differs from
# the same label drawn with missing-glyph boxes.
label=440x48+8+80
for shot in installed boxes; do
    convert "$work/$shot.png" -crop "$label" +repage "$work/$shot-label.png"
    [ -n "${TESSIVO_PACKAGE_SHOTS:-}" ] && cp "$work/$shot.png" "$work/$shot-label.png" "$TESSIVO_PACKAGE_SHOTS/"
done
ink() { convert "$1" -colorspace Gray -threshold 75% -negate -format '%[fx:round(w*h*mean)]' info:; }
ink_chinese=$(ink "$work/installed-label.png")
ink_boxes=$(ink "$work/boxes-label.png")
different=$(compare -metric AE -fuzz 25% "$work/installed-label.png" "$work/boxes-label.png" \
    null: 2>&1 || true)
echo "label 标签6: $ink_chinese ink pixels; boxes $ink_boxes; $different pixels differ"
[ "$ink_chinese" -ge 400 ] || session_fail "label 标签6 shows hardly any ink ($ink_chinese pixels)"
[ "$ink_boxes" -ge 400 ] || session_fail "the missing-glyph rendering shows no boxes ($ink_boxes pixels)"
[ "${different%%.*}" -ge $((ink_chinese / 2)) ] ||
    session_fail "label 标签6 looks like missing-glyph boxes ($different of $ink_chinese pixels differ)"

echo "clean install: title \"$SESSION_TITLE\", Chinese drawn; as user $user_id: SoundFont" \
    "$soundfont opened, the package's tune played and left; as root: deleted, written back"
echo "times: root ready $((unpacked - started)) s, apt-get install $((installed - unpacked)) s," \
    "first run $((ran - started_program)) s, total $((SECONDS - started)) s"
touch "$cache/.complete"
