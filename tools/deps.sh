# shellcheck shell=bash
# Sourced by tools/run, tools/test, tools/windows and .ci/run: installs the Debian packages a step
# needs, and unpacks Debian source packages.
# As root they are installed; otherwise the exact command is printed and the script stops.
# shellcheck disable=SC2034 # the lists are read by the scripts that source this file

TESSIVO_BUILD_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev
  libjpeg62-turbo-dev libfluidsynth-dev libasound2-dev libx11-dev libxcb1-dev libfontconfig-dev
  libxtst-dev"
TESSIVO_RUN_PACKAGES="timgm6mb-soundfont qt6-translations-l10n fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei
  fonts-liberation2 fonts-dejavu-core fontconfig xfonts-wqy"
TESSIVO_HEADLESS_PACKAGES="xvfb xauth"
# python3-pyatspi, at-spi2-core and dbus-daemon: the end-to-end check through the accessibility bus;
# x11-utils (xprop): the saves under a 192-DPI X resource; libxdamage-dev, libxtst-dev and
# libjpeg-turbo-progs: bench_open_screen drives the program on Xvfb and times djpeg beside it;
# libjpeg-turbo-progs and imagemagick also make and read other writers' JPEG files for the
# decoder's tests; pulseaudio: bench_startup's idle CPU with the tune playing into a null sink;
# python3: tools/soak; desktop-file-utils and appstream validate the desktop entry and the
# AppStream metainfo; xclip serves and reads the X clipboard beside the program; weston, xwayland and Qt's Wayland plugin
# (qt6-wayland): the start in a Wayland session.
TESSIVO_TEST_PACKAGES="libbenchmark-dev openbox python3-pyatspi at-spi2-core dbus-daemon x11-utils
  libxdamage-dev libxtst-dev libjpeg-turbo-progs imagemagick pulseaudio python3 desktop-file-utils
  appstream xclip weston xwayland qt6-wayland"
# Cross-building for Windows (tools/windows) and running the result and its tests under wine;
# nsis (makensis) builds the setup program; xclip and python3 put a picture on wine's clipboard.
TESSIVO_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  nasm dpkg-dev nsis wine wine64 xvfb xauth imagemagick qt6-translations-l10n
  fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei xfonts-wqy fonts-liberation2 fonts-dejavu-core
  xclip python3"
# The Debian package (tools/package): shlibdeps (dpkg-dev, file), lintian and the desktop-file and
# AppStream validators; debootstrap, Xvfb, inotify-tools and imagemagick for the clean-install test.
TESSIVO_PACKAGE_PACKAGES="dpkg-dev file lintian desktop-file-utils appstream debootstrap xvfb xauth
  inotify-tools imagemagick"
# The shell-script checker, which .ci/run runs over every shell script of the tree first.
TESSIVO_CI_PACKAGES="clang libclang-rt-14-dev binutils-mingw-w64-x86-64 git shellcheck"

# Another package manager (an unattended upgrade, a second install) may hold dpkg's lock: apt
# waits up to ten minutes for it instead of failing at once.
TESSIVO_APT_WAIT=(-o DPkg::Lock::Timeout=600)

tessivo_need() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Tessivo needs these Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    if [ -z "${TESSIVO_APT_UPDATED:-}" ]; then
        apt-get "${TESSIVO_APT_WAIT[@]}" update -qq >&2
        TESSIVO_APT_UPDATED=1
    fi
    apt-get "${TESSIVO_APT_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The source of a Debian package, unpacked afresh into CACHE/src/PACKAGE; prints its folder.
# apt-get source needs a deb-src entry; it takes the URIs, suites and key of the binary entries.
tessivo_debian_source() {
    local cache=$1 package=$2
    local list=/etc/apt/sources.list.d/tessivo-deb-src.sources
    if [ ! -f "$list" ] && [ ! -f "${list%.sources}.list" ]; then
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
        else
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"${list%.sources}.list"
        fi
        apt-get "${TESSIVO_APT_WAIT[@]}" update -qq >&2
    fi
    rm -rf "${cache:?}/src/$package"
    mkdir -p "$cache/src/$package"
    (
        cd "$cache/src/$package" || exit 1
        apt-get source -qq --only-source "$package" >/dev/null 2>&1 ||
            apt-get source --only-source "$package" >&2
    )
    find "$cache/src/$package" -mindepth 1 -maxdepth 1 -type d -print -quit
}
