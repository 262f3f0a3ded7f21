#!/bin/sh
# The programs (tools/) and the page (web/) see the library through its public
# header and the headers of src/support/ alone: a quoted include that names
# any other folder of src/ is refused, with the file and line that has it.
#
#   include_rule.sh SOURCE_DIR
set -eu
root=$1
inside=$(cd "$root/src" && for dir in */; do [ "$dir" = support/ ] || printf '%s\n' "${dir%/}"; done)
[ -n "$inside" ] || { echo "no folders under $root/src: nothing the rule could catch" >&2; exit 1; }
pattern=$(printf '%s\n' $inside | paste -sd '|' -)
checked=$(find "$root/tools" "$root/web" -path "$root/web/node_modules" -prune -o \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | wc -l)
[ "$checked" -gt 0 ] || { echo "no C or C++ files under tools/ or web/" >&2; exit 1; }
if found=$(find "$root/tools" "$root/web" -path "$root/web/node_modules" -prune -o \
        -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print |
        xargs grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)/"); then
    echo "tools/ and web/ may include from src/ only support/ headers; these reach further:" >&2
    echo "$found" | sed "s#^$root/##" >&2
    exit 1
fi
echo "$checked files in tools/ and web/ include from src/ only support/ headers"
