#!/bin/sh
# Renders a manual page with every groff warning on and fails if groff says
# anything at all; skips (status 77) where groff is not installed.
# usage: man_page.sh GROFF PAGE
set -eu
groff=$1
page=$2
if [ -z "$groff" ] || [ ! -x "$groff" ]; then
    echo "groff not found: $page not checked"
    exit 77
fi
warnings=$("$groff" -man -ww -z "$page" 2>&1) || { echo "$warnings"; exit 1; }
if [ -n "$warnings" ]; then
    echo "$warnings"
    exit 1
fi
