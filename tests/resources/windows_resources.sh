#!/usr/bin/env bash
# windows_resources.sh <tessivo.rc>: compiles the Windows resource script (as CMake writes it) as
# a Windows build would and reads the result back: the icon group with its nine images and the
# manifest, language neutral, and the version information in the Chinese (PRC) string table.
# Skipped without mingw's windres.
set -euo pipefail
script=$1
here=$(dirname "$0")
windres=x86_64-w64-mingw32-windres
command -v "$windres" >/dev/null || { echo "SKIP: no $windres"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$windres" --preprocessor=cpp --preprocessor-arg=-xc "$script" -O coff -o "$work/resources.o"
"$windres" -i "$work/resources.o" -O rc >"$work/compiled.rc"
python3 "$here/check_manifest.py" <"$work/compiled.rc"
# Back to script form, without the image bytes, the manifest's text, comments and blank lines.
grep -vE '^\s*(0x|/\*|"<|" |"$)|^\s*[A-Za-z]+: |^$' "$work/compiled.rc" |
    sed -e 's/\s*\/\*.*\*\/\s*$//' >"$work/read-back.rc"

cat >"$work/expected.rc" <<'EXPECTED'
LANGUAGE 0, 0
1 3
BEGIN
END
2 3
BEGIN
END
3 3
BEGIN
END
4 3
BEGIN
END
5 3
BEGIN
END
6 3
BEGIN
END
7 3
BEGIN
END
8 3
BEGIN
END
9 3
BEGIN
END
"DEFAULT_ICON" 14
BEGIN
   0, 1, 9,
    "\020\020\000\000", 1, 8, 0x568L, 1,
    "\040\040\000\000", 1, 8, 0x8a8L, 2,
    "\060\060\000\000", 1, 8, 0xea8L, 3,
    "\020\020\000\000", 1, 24, 0x368L, 4,
    "\020\020\000\000", 1, 32, 0x468L, 5,
    "\030\030\000\000", 1, 32, 0x988L, 6,
    "\040\040\000\000", 1, 32, 0x10a8L, 7,
    "\060\060\000\000", 1, 32, 0x25a8L, 8,
    "\000\000\000\000", 1, 32, 0x17d6L, 9
END
LANGUAGE 4, 2
1 VERSIONINFO
 FILEVERSION 1, 2, 0, 0
 PRODUCTVERSION 1, 2, 0, 0
 FILEFLAGSMASK 0x3f
 FILEOS 0x40004
 FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404B0"
    BEGIN
      VALUE "Comments", "MSN:dovrik@example.com"
      VALUE "CompanyName", "MSN:dovrik@example.com"
      VALUE "FileDescription", "TessivoV1.2 "
      VALUE "FileVersion", "1.2.0.0"
      VALUE "InternalName", "tessivo"
      VALUE "LegalCopyright", "MSN:dovrik@example.com"
      VALUE "OriginalFilename", "tessivo.exe"
      VALUE "ProductName", "TessivoV1.2"
      VALUE "ProductVersion", "1.2.0.0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x804, 1200
  END
END
LANGUAGE 0, 0
1 24
BEGIN
END
EXPECTED
if ! diff -u "$work/expected.rc" "$work/read-back.rc"; then
    echo "FAIL: the compiled resources differ from what the program file must carry" >&2
    exit 1
fi
echo "resources: icon group of 9 images, the manifest, version 1.2.0.0 for 0x0804/1200"
