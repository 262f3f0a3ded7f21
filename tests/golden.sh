#!/bin/sh
# Converts a golden case's input with the real binary and compares all five
# outputs byte for byte with the expected ones. Given vicline-decode too, it
# also rebuilds the preview from the four data files alone, from the ones just
# written and from the expected ones, and requires both to be the expected
# preview.
# usage: golden.sh VICLINE CASE_DIR [VICLINE_DECODE]
set -eu
vicline=$1
case_dir=$2
decode=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vicline" "$case_dir/input" "$work/preview" "$work/bitmap.bin" "$work/cells.bin" "$work/auxreg.bin" \
    "$work/screen.bin" 2>"$work/progress"
status=0
for f in preview.ppm bitmap.bin cells.bin auxreg.bin screen.bin; do
    if ! cmp "$case_dir/$f" "$work/$f"; then status=1; fi
done
if [ -n "$decode" ]; then
    "$decode" "$work/bitmap.bin" "$work/cells.bin" "$work/auxreg.bin" "$work/screen.bin" "$work/rebuilt"
    "$decode" "$case_dir/bitmap.bin" "$case_dir/cells.bin" "$case_dir/auxreg.bin" "$case_dir/screen.bin" \
        "$work/rebuilt_expected"
    cmp "$work/preview.ppm" "$work/rebuilt.ppm" || status=1
    cmp "$case_dir/preview.ppm" "$work/rebuilt.ppm" || status=1
    cmp "$case_dir/preview.ppm" "$work/rebuilt_expected.ppm" || status=1
fi
exit $status
