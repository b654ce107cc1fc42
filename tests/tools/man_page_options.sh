#!/usr/bin/env bash
# Every option a program's --help lists, of the program and of each of its
# commands, is named in its man page.
# usage: man_page_options.sh PROGRAM MAN_PAGE [COMMAND...]
set -euo pipefail
program=$1
page=$2
shift 2
# A word the page hyphenated at a line's end is joined again.
text=$(MANPAGER=cat PAGER=cat MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null |
    perl -CSD -0pe 's/\x{2010}\n\s*//g')
[ -n "$text" ] || { echo "FAIL: man -l $page shows nothing" >&2; exit 1; }
missing=0
for command in "" "$@"; do
    help=$("$program" $command --help)
    for option in $(grep -oE '(^|[ ,])--[a-z][a-z-]*' <<<"$help" | sed 's/^[ ,]*//' | sort -u); do
        if ! grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text"; then
            echo "FAIL: $(basename "$page") does not name ${command:+$command }$option" >&2
            missing=1
        fi
    done
done
[ "$missing" = 0 ] && echo "every option is in $(basename "$page")"
