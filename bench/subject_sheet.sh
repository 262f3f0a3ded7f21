#!/bin/sh
# The subject sheet: each marked photo of the set (bench/photos/subjects.txt)
# prepared with --gravity centre (top row) and --gravity subject (bottom),
# each prepared picture shown at the display's proportions (pixels twice as
# wide as tall), written as a JPEG.
#
# usage: bench/subject_sheet.sh BUILD_DIR CACHE_DIR OUTPUT.jpg
#   (CACHE_DIR as bench/photos/fetch.sh --all CACHE_DIR fills it)
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 BUILD_DIR CACHE_DIR OUTPUT.jpg" >&2
    exit 1
fi
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=$(grep -v '^#' "$here/photos/subjects.txt" | awk '$2 != "none" { print $1 }')
for gravity in centre subject; do
    list=
    for photo in $photos; do
        name=${photo%.*}
        "$1/vicline-prep" --gravity "$gravity" "$2/photos/$photo" "$work/$name-$gravity"
        list="${list:+$list }$work/$name-$gravity.ppm"
    done
    vips arrayjoin "$list" "$work/$gravity.png" --across "$(echo "$photos" | wc -w)" --shim 4 --background 255
done
vips arrayjoin "$work/centre.png $work/subject.png" "$work/both.png" --across 1 --shim 8 --background 255
vips resize "$work/both.png" "$3[Q=85,strip]" 1 --vscale 0.5
