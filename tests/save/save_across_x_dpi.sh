#!/usr/bin/env bash
# save_across_x_dpi.sh <test_save_across_scales> <session.sh>: the same saves on an X display
# with no resources and with the 192-DPI resource a high-resolution desktop sets (Xft.dpi) give
# the files a scale-1 offscreen process gives, byte for byte.
set -euo pipefail
saves=$1
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$2"
session_require Xvfb xprop

work=$(mktemp -d)
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
    session_stop
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/scale-1"
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 "$saves" --save-captions-to "$work/scale-1"
session_start_xvfb "$work"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
status=0
for dpi in 96 192; do
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
    mkdir "$work/$dpi"
    if ! QT_QPA_PLATFORM=xcb "$saves" --save-captions-to "$work/$dpi" 2>"$work/$dpi.log"; then
        echo "FAIL: the saves at Xft.dpi $dpi failed" >&2
        cat "$work/$dpi.log" >&2
        exit 1
    fi
    # The resource must have scaled the display, or nothing was tried.
    ratio=$((dpi / 96))
    if ! grep -q "device pixel ratio $ratio," "$work/$dpi.log"; then
        echo "FAIL: Xft.dpi $dpi did not give a device pixel ratio of $ratio" >&2
        cat "$work/$dpi.log" >&2
        status=1
    fi
    for file in "$work/scale-1"/*.bmp; do
        if ! cmp -s "$file" "$work/$dpi/${file##*/}"; then
            echo "FAIL: ${file##*/} differs at Xft.dpi $dpi" >&2
            status=1
        fi
    done
done
exit $status
