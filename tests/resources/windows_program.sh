#!/usr/bin/env bash
# windows_program.sh <tessivo.exe> <tessivo.rc>: the Windows program is a GUI-subsystem program
# (no console window beside it) and carries exactly the resources of the script: the icon group,
# the manifest and the version information, read back from the executable by mingw's windres.
set -euo pipefail
program=$1
script=$2
here=$(dirname "$0")
windres=x86_64-w64-mingw32-windres
objdump=x86_64-w64-mingw32-objdump
command -v "$windres" >/dev/null || { echo "SKIP: no $windres"; exit 77; }

subsystem=$("$objdump" -p "$program" | sed -n 's/^Subsystem\s*//p')
case $subsystem in
*"(Windows GUI)"*) ;;
*) echo "FAIL: subsystem '$subsystem', expected the Windows GUI"; exit 1 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$windres" --preprocessor=cpp --preprocessor-arg=-xc "$script" -O coff -o "$work/resources.o"
"$windres" -i "$work/resources.o" -O rc >"$work/script.rc"
"$windres" -i "$program" -J coff -O rc >"$work/program.rc"
if ! diff -u "$work/script.rc" "$work/program.rc"; then
    echo "FAIL: the program's resources differ from the script's"
    exit 1
fi
python3 "$here/check_manifest.py" <"$work/program.rc"
echo "GUI subsystem; icon group, manifest and version information as the script has them"
