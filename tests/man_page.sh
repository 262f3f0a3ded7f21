#!/bin/sh
# Renders a manual page with every groff warning on and fails if groff says
# anything at all, or if its SEE ALSO leaves out one of the other pages given;
# skips (status 77) where groff is not installed.
# usage: man_page.sh GROFF PAGE [OTHER_PAGE_NAME...]
set -eu
groff=$1
page=$2
shift 2
see_also=$(awk '/^\.SH/ { in_section = ($0 == ".SH SEE ALSO") } in_section' "$page" | sed 's/\\-/-/g')
missing=
for other in "$@"; do
    printf '%s\n' "$see_also" | grep -q "^\.BR $other (1)" || missing="$missing $other(1)"
done
if [ -n "$missing" ]; then
    echo "$page: SEE ALSO does not name$missing"
    exit 1
fi
if [ -z "$groff" ] || [ ! -x "$groff" ]; then
    echo "groff not found: $page not rendered"
    exit 77
fi
warnings=$("$groff" -man -ww -z "$page" 2>&1) || { echo "$warnings"; exit 1; }
if [ -n "$warnings" ]; then
    echo "$warnings"
    exit 1
fi
