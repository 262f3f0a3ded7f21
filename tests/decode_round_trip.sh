#!/bin/sh
# Converts a golden case's input with vicline, rebuilds the preview from the
# four data files alone with vicline-decode, and checks that the rebuilt
# preview is byte for byte the one vicline wrote and the expected one. The
# expected data files must decode to the expected preview too.
# usage: decode_round_trip.sh VICLINE VICLINE_DECODE CASE_DIR
set -eu
vicline=$1
decode=$2
case_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vicline" "$case_dir/input" "$work/preview" "$work/bitmap.bin" "$work/cells.bin" "$work/aux.bin" \
    "$work/screen.bin" 2>"$work/progress"
"$decode" "$work/bitmap.bin" "$work/cells.bin" "$work/aux.bin" "$work/screen.bin" "$work/rebuilt"
"$decode" "$case_dir/bitmap.bin" "$case_dir/cells.bin" "$case_dir/aux.bin" "$case_dir/screen.bin" \
    "$work/rebuilt_expected"
status=0
cmp "$work/preview.ppm" "$work/rebuilt.ppm" || status=1
cmp "$case_dir/preview.ppm" "$work/rebuilt.ppm" || status=1
cmp "$case_dir/preview.ppm" "$work/rebuilt_expected.ppm" || status=1
exit $status
