#!/bin/sh
# Every link of the README and the other documents leads somewhere: a file or
# folder of the tree, and a heading of it (or of the same document) where the
# link names one, by the anchors a Markdown renderer gives headings
# (lower case, punctuation dropped, spaces as hyphens, "-1", "-2" on repeats).
# Links to other sites are left alone; so are links inside code. The README
# also stays short: at most README_MOST_LINES lines.
#
#   doc_links.sh SOURCE_DIR
set -eu
root=$1
readme_most_lines=150
cd "$root"
docs=$(find . -path ./build -prune -o -path './build-*' -prune -o -path './out' -prune -o \
    -path '*/node_modules' -prune -o -path './tests/data' -prune -o -name '*.md' -type f -print | sort)
[ -n "$docs" ] || { echo "no Markdown files under $root" >&2; exit 1; }

# anchors FILE: the anchor of each heading of FILE, one a line.
anchors() {
    awk '
        /^```/ { fenced = !fenced; next }
        fenced || !/^#+ / { next }
        {
            text = $0
            sub(/^#+ +/, "", text)
            text = tolower(text)
            gsub(/[^a-z0-9 _-]/, "", text)
            gsub(/ /, "-", text)
            n = seen[text]++
            print (n ? text "-" n : text)
        }' "$1"
}

# links FILE: each link target of FILE outside code, as LINE TARGET.
links() {
    awk '
        /^```/ { fenced = !fenced; next }
        fenced { next }
        {
            line = $0
            gsub(/`[^`]*`/, "", line)
            while (match(line, /\]\([^) ]+\)/)) {
                print NR, substr(line, RSTART + 2, RLENGTH - 3)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$1"
}

failures=0
checked=0
for doc in $docs; do
    dir=$(dirname "$doc")
    links "$doc" > "${TMPDIR:-/tmp}/doc_links.$$"
    while read -r line target; do
        case $target in http://* | https://* | mailto:*) continue ;; esac
        checked=$((checked + 1))
        path=${target%%#*}
        anchor=
        case $target in *'#'*) anchor=${target#*#} ;; esac
        if [ -z "$path" ]; then file=$doc; else file=$dir/$path; fi
        if [ ! -e "$file" ]; then
            echo "${doc#./}:$line: $target: no such file" >&2
            failures=$((failures + 1))
        elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF -- "$anchor"; then
            echo "${doc#./}:$line: $target: no such heading in ${file#./}" >&2
            failures=$((failures + 1))
        fi
    done < "${TMPDIR:-/tmp}/doc_links.$$"
    rm -f "${TMPDIR:-/tmp}/doc_links.$$"
done
lines=$(wc -l < README.md)
if [ "$lines" -gt "$readme_most_lines" ]; then
    echo "README.md: $lines lines, more than $readme_most_lines" >&2
    failures=$((failures + 1))
fi
[ "$checked" -gt 0 ] || { echo "no links found in $(echo "$docs" | wc -l) documents" >&2; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "$checked links in $(echo "$docs" | wc -l) documents lead where they say; README.md is $lines lines"
