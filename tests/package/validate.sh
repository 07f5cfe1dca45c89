#!/usr/bin/env bash
# validate.sh desktop|metainfo|tree <file-or-root>: passes Debian 12's own validator without a word
# of complaint: desktop-file-validate for the desktop entry (no error, warning or hint; and it
# has the search keywords, in English and in Chinese, that software centres ask for), and
# appstreamcli validate --pedantic --no-net for the AppStream metainfo (no error, warning or
# note), apart from the one pedantic note that the reverse-domain id asks for: its last part,
# "Tessivo", is capitalised as the desktop entry's file name is. "tree" validates an installed
# tree the same way (appstreamcli validate-tree): the metainfo together with the desktop entry
# and the icons it names.
set -euo pipefail
kind=$1
file=$2
case $kind in
desktop)
    command -v desktop-file-validate >/dev/null || { echo "SKIP: no desktop-file-validate"; exit 77; }
    said=$(desktop-file-validate "$file" 2>&1) || { echo "$said"; exit 1; }
    for key in 'Keywords' 'Keywords\[zh_CN\]'; do
        grep -qE "^$key=.+" "$file" || said+="no ${key//\\/} entry"$'\n'
    done
    ;;
metainfo | tree)
    command -v appstreamcli >/dev/null || { echo "SKIP: no appstreamcli"; exit 77; }
    command=validate
    [ "$kind" = tree ] && command=validate-tree
    said=$(appstreamcli "$command" --pedantic --no-net --no-color "$file" 2>&1) ||
        { echo "$said"; exit 1; }
    echo "$said"
    said=$(echo "$said" | sed 's/^ *//' | grep -E '^[EWIP]: ' |
        grep -vE '^P: [^ ]+: cid-contains-uppercase-letter ' || true)
    ;;
*)
    echo "usage: validate.sh desktop|metainfo|tree <file-or-root>" >&2
    exit 2
    ;;
esac
if [ -n "$said" ]; then
    echo "FAIL: $file:"
    echo "$said"
    exit 1
fi
echo "$file: valid"
