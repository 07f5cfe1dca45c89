#!/usr/bin/env bash
# wine_install.sh <setup.exe> <installed folder> <xwin> <session.sh> <wine prefix>
# <stand-in winmm.dll>: the setup program as a user runs it silently (/S), in a wine prefix of the
# test's own that nothing else uses. It puts the folder's files into C:\Program Files\Tessivo with
# the program's tune beside them, read-only, a Start-menu shortcut for all users and the Uninstall
# entry; the installed program then shows its window as wine_window.sh checks it and plays the
# tune it cannot delete through the stand-in winmm.dll, which keeps it and its attribute; the
# uninstaller (/S) leaves no file, folder, shortcut or registry key behind.
set -euo pipefail
setup=$1
folder=$2
xwin=$3
session=$4
prefix=$(cd "$5" && pwd)
standin=$6
here=$(cd "$(dirname "$0")" && pwd)
tune=$here/../../resources/liangzhu.mid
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
    <(cd "$installed" && find . -type f ! -name uninstall.exe ! -path ./liangzhu.mid | sort) ||
    fail "the installed files differ from the folder's"
[ ! -e "$folder/liangzhu.mid" ] || fail "the folder (and so the zip) carries liangzhu.mid"
tune_file='C:\Program Files\Tessivo\liangzhu.mid'
# read_only <when>: the installed tune is the program's, byte for byte, with the read-only
# attribute as Windows reports it.
read_only() {
    cmp -s "$installed/liangzhu.mid" "$tune" || fail "$1: liangzhu.mid is not the program's tune"
    wine cmd /c attrib "$tune_file" | tr -d '\r' | grep -q '^[A-Z ]*R[A-Z ]* *C:' ||
        fail "$1: liangzhu.mid is not read-only: $(wine cmd /c attrib "$tune_file")"
}
read_only "after the install"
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

WINE_WINDOW_IN_PLACE=1 WINE_WINDOW_TUNE_KEPT=1 "$here/wine_window.sh" "$installed" "$xwin" \
    "$session" "$prefix"
read_only "after the runs"
wineserver -w

# The installed copy plays the tune beside it: notes reach the stand-in winmm.dll, placed beside
# the program for this run alone, and the tune stays as the setup program left it.
# shellcheck source=tools/xwin/session.sh
. "$session"
work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"; rm -f "$installed/winmm.dll"' EXIT
cp "$standin" "$installed/winmm.dll"
: >"$work/sound.log"
session_start_xvfb "$work"
(cd "$installed" && WINEDLLOVERRIDES=winmm=n,b WINMM_STANDIN_LOG="Z:$work/sound.log" \
    WINMM_STANDIN_MIDI=1 WINMM_STANDIN_WAVE=1 exec wine ./tessivo.exe) >"$work/program.log" 2>&1 &
SESSION_PROGRAM_PID=$!
"$xwin" wait "$SESSION_TITLE" 60 >/dev/null || fail "no window from the installed program"
notes=0
for _ in $(seq 300); do
    # Note-ons (9n with a velocity) as the stand-in's player sends them.
    notes=$(grep -c -E '^[0-9]+ play 9[0-9a-f] [0-9a-f]{2} ([1-9a-f][0-9a-f]|0[1-9a-f]) ' \
        "$work/sound.log" || true)
    [ "$notes" -ge 20 ] && break
    sleep 0.2
done
[ "$notes" -ge 20 ] || fail "the installed program played no tune: $(head -c 2000 "$work/sound.log")"
session_close "$xwin" "$SESSION_TITLE" 20 || fail "no normal end of the run with the stand-in"
[ "$SESSION_EXIT_CODE" -eq 0 ] || fail "exit code $SESSION_EXIT_CODE of the run with the stand-in"
# The uninstaller's session has no display: this one must be over first.
wineserver -w
session_stop
rm -f "$installed/winmm.dll"
read_only "after the run that played"
echo "played: $notes notes of the installed tune reached the stand-in; the tune kept, read-only"

DISPLAY='' wine "$installed/uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller runs from a copy of itself in the temporary folder; wait for it.
wineserver -w
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find . | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is left"
if wine reg query "$key" >/dev/null 2>&1; then
    fail "the Uninstall entry $key is left"
fi
echo "uninstalled: no file, folder, shortcut or registry key left"
