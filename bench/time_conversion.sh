#!/bin/sh
# Times one whole conversion (reading, encoding, writing all five files) of a
# picture with /usr/bin/time -v and prints its wall time and peak memory.
# usage: bench/time_conversion.sh [VICLINE [PICTURE_BASE]]
set -eu
here=$(dirname "$0")
vicline=${1:-$here/../build/vicline}
picture=${2:-$here/../samples/dandelion}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/time -v "$vicline" "$picture" "$work/preview" "$work/bitmap.bin" "$work/cells.bin" "$work/auxreg.bin" \
    "$work/screen.bin" 2>"$work/log"
grep -E 'Elapsed \(wall clock\)|Maximum resident set size' "$work/log"
