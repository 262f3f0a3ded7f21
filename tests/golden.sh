#!/bin/sh
# Converts a golden case's input with the real binary and compares all five
# outputs byte for byte with the expected ones. Given vicline-decode too, it
# also rebuilds the preview from the four data files alone, from the ones just
# written and from the expected ones, and requires both to be the expected
# preview. A case may name another input and give vicline options (a
# strength, say); a case folder without a preview.ppm holds only the data
# files, and its preview is then the one rebuilt from them, so that it needs
# vicline-decode.
# usage: golden.sh VICLINE CASE_DIR [VICLINE_DECODE [INPUT [OPTION...]]]
set -eu
vicline=$1
case_dir=$2
decode=${3:-}
input=${4:-$case_dir/input}
[ $# -gt 4 ] && shift 4 || shift $#
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vicline" "$@" "$input" "$work/preview" "$work/bitmap.bin" "$work/cells.bin" "$work/auxreg.bin" \
    "$work/screen.bin" 2>"$work/progress"
status=0
expected_preview=$case_dir/preview.ppm
if [ ! -f "$expected_preview" ]; then
    "$decode" "$case_dir/bitmap.bin" "$case_dir/cells.bin" "$case_dir/auxreg.bin" "$case_dir/screen.bin" \
        "$work/from_data"
    expected_preview=$work/from_data.ppm
fi
cmp "$expected_preview" "$work/preview.ppm" || status=1
for f in bitmap.bin cells.bin auxreg.bin screen.bin; do
    if ! cmp "$case_dir/$f" "$work/$f"; then status=1; fi
done
if [ -n "$decode" ]; then
    "$decode" "$work/bitmap.bin" "$work/cells.bin" "$work/auxreg.bin" "$work/screen.bin" "$work/rebuilt"
    "$decode" "$case_dir/bitmap.bin" "$case_dir/cells.bin" "$case_dir/auxreg.bin" "$case_dir/screen.bin" \
        "$work/rebuilt_expected"
    cmp "$work/preview.ppm" "$work/rebuilt.ppm" || status=1
    cmp "$expected_preview" "$work/rebuilt.ppm" || status=1
    cmp "$expected_preview" "$work/rebuilt_expected.ppm" || status=1
fi
exit $status
