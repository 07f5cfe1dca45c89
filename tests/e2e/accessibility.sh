#!/usr/bin/env bash
# accessibility.sh <program> <session.sh>: the real program on a private Xvfb display and a
# private D-Bus session with the accessibility bus, read by accessibility.py through AT-SPI as a
# screen reader reads it. Skipped where Xvfb, D-Bus or the Python AT-SPI bindings are missing.
set -euo pipefail
program=$1
session=$2
here=$(cd "$(dirname "$0")" && pwd)
# The system's Python, which has the AT-SPI bindings, whatever python3 comes first in PATH.
python=/usr/bin/python3
# shellcheck source-path=SCRIPTDIR/../.. source=tools/xwin/session.sh
. "$session"
session_require Xvfb dbus-run-session "$python"
"$python" -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is not installed: skipped"; exit 77; }

if [ -z "${TESSIVO_A11Y_BUS:-}" ]; then
    # Our own session bus; the accessibility bus and its registry start on demand inside it and
    # end with it. The accessibility bus puts its socket under XDG_RUNTIME_DIR (else in the
    # home folder, where parallel runs would share it): a private one per run.
    runtime=$(mktemp -d)
    rc=0
    XDG_RUNTIME_DIR=$runtime TESSIVO_A11Y_BUS=1 dbus-run-session -- "$0" "$@" \
        2> >(grep -v '^dbus-daemon\[' >&2) || rc=$?
    rm -rf "$runtime"
    exit "$rc"
fi

work=$(mktemp -d)
trap 'session_stop; rm -rf "$work"' EXIT
session_start_xvfb "$work"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 session_start_program "$work" "$program"
TESSIVO_WINDOW_TITLE=$SESSION_TITLE "$python" "$here/accessibility.py" ||
    session_fail "the accessibility tree is not as expected"
