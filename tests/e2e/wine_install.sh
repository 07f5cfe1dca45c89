#!/usr/bin/env bash
# wine_install.sh <setup.exe> <installed folder> <xwin> <session.sh> <wine prefix>: the setup
# program as a user runs it silently (/S), in a wine prefix of the test's own that nothing else
# uses. It puts the folder's files into C:\Program Files\Tessivo, a Start-menu shortcut for all
# users and the Uninstall entry; the installed program then shows its window as wine_window.sh
# checks it; the uninstaller (/S) leaves no file, folder, shortcut or registry key behind.
set -euo pipefail
setup=$1
folder=$2
xwin=$3
session=$4
prefix=$(cd "$5" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
version=$(basename "$setup" | sed -n 's/^tessivo-\(.*\)-setup\.exe$/\1/p')

export WINEPREFIX=$prefix WINEDEBUG=-all
installed="$prefix/drive_c/Program Files/Tessivo"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tessivo.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessivo'
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# A value of the Uninstall entry, as reg prints it: "name type data".
value() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *\(REG_[A-Z]*\) *\(.*\)$/\1 \2/p"
}

# Silent: no window, so no display.
DISPLAY='' wine "$setup" /S || fail "the setup program failed"
wineserver -w
[ -f "$installed/tessivo.exe" ] || fail "no $installed/tessivo.exe"
diff <(cd "$folder" && find . -type f | sort) \
    <(cd "$installed" && find . -type f ! -name uninstall.exe | sort) ||
    fail "the installed files differ from the folder's"
[ -f "$installed/uninstall.exe" ] || fail "no uninstaller"
[ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
[ "$(value DisplayName)" = "REG_SZ Tessivo" ] || fail "DisplayName: $(value DisplayName)"
[ "$(value DisplayVersion)" = "REG_SZ $version" ] || fail "DisplayVersion: $(value DisplayVersion)"
[ -n "$(value Publisher)" ] || fail "no Publisher"
[ "$(value DisplayIcon)" = 'REG_SZ "C:\Program Files\Tessivo\tessivo.exe",0' ] ||
    fail "DisplayIcon: $(value DisplayIcon)"
[ "$(value UninstallString)" = 'REG_SZ "C:\Program Files\Tessivo\uninstall.exe"' ] ||
    fail "UninstallString: $(value UninstallString)"
# In kilobytes: about the size of the folder.
size=$(value EstimatedSize | sed -n 's/^REG_DWORD 0x\([0-9a-fA-F]*\)$/\1/p')
kilobytes=$(du -sk "$folder" | cut -f1)
if [ -z "$size" ] || [ $((16#$size)) -lt $((kilobytes * 9 / 10)) ] ||
    [ $((16#$size)) -gt $((kilobytes * 11 / 10)) ]; then
    fail "EstimatedSize $(value EstimatedSize) for a folder of $kilobytes KB"
fi
echo "installed: $(cd "$installed" && find . -type f | wc -l) files, shortcut, Uninstall entry"
# The program's window goes to the display its wine session started with: the session of the
# queries above, which had none, must be over first.
wineserver -w

WINE_WINDOW_IN_PLACE=1 "$here/wine_window.sh" "$installed" "$xwin" "$session" "$prefix"

DISPLAY='' wine "$installed/uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller runs from a copy of itself in the temporary folder; wait for it.
wineserver -w
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find . | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is left"
if wine reg query "$key" >/dev/null 2>&1; then
    fail "the Uninstall entry $key is left"
fi
echo "uninstalled: no file, folder, shortcut or registry key left"
