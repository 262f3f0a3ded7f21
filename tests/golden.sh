#!/bin/sh
# Converts a golden case's input with the real binary and compares all five
# outputs byte for byte with the expected ones.
# usage: golden.sh VICLINE CASE_DIR
set -eu
vicline=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vicline" "$case_dir/input" "$work/preview" "$work/bitmap.bin" "$work/cells.bin" "$work/aux.bin" \
    "$work/screen.bin" 2>"$work/progress"
status=0
for f in preview.ppm bitmap.bin cells.bin aux.bin screen.bin; do
    if ! cmp "$case_dir/$f" "$work/$f"; then status=1; fi
done
exit $status
