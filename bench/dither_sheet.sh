#!/bin/sh
# A contact sheet of the tone figures' photo set (bench/photos/, fetched into
# CACHE_DIR) at several dither strengths: one column per photo, in the order
# of bench/photos/README.md; top, the picture vicline-prep's defaults make of
# the photo; below it, what the converter makes of that picture at each
# strength in turn (16, 12, 8 and 0 unless given). Every picture is shown at
# the display's proportions, each pixel twice as wide as tall, the results
# through vicline-view as the data files hold them.
#
# usage: bench/dither_sheet.sh BUILD_DIR CACHE_DIR OUTPUT.png [STRENGTH...]
#   e.g. bench/dither_sheet.sh build build/photo-cache docs/dither_sheet.png
# needs: vicline, vicline-prep and vicline-view built in BUILD_DIR, the vips
# command (libvips-tools), and what bench/photos/fetch.sh needs.
set -eu
if [ $# -lt 3 ]; then
    echo "usage: $0 BUILD_DIR CACHE_DIR OUTPUT.png [STRENGTH...]" >&2
    exit 1
fi
here=$(dirname "$0")
build=$1
cache=$2
output=$3
shift 3
strengths=${*:-16 12 8 0}
. "$here/sheet_setup.sh"

inputs=""
for photo in $photos; do
    name=$(basename "$photo")
    name=${name%.*}
    "$build/vicline-prep" "$photo" "$work/$name"
    vips resize "$work/$name.ppm" "$work/${name}_wide.png" 2 --vscale 1 --kernel nearest
    inputs="${inputs:+$inputs }$work/${name}_wide.png"
done
rows=$inputs
for strength in $strengths; do
    row=""
    for photo in $photos; do
        name=$(basename "$photo")
        name=${name%.*}
        out=$work/${name}_$strength
        "$build/vicline" -q --dither "$strength" "$work/$name" "${out}_preview" "$out.bitmap" "$out.cells" \
            "$out.aux" "$out.screen"
        "$build/vicline-view" --no-swatches "$out.bitmap" "$out.cells" "$out.aux" "$out.screen" "${out}_view"
        row="${row:+$row }${out}_view.png"
    done
    rows="$rows $row"
done
set -- $inputs
across=$#
vips arrayjoin "$rows" "$work/sheet.v" --across "$across" --shim "$gap" --background "$grey"
vips copy "$work/sheet.v" "$output$format"
echo "$output: $across photos; rows: the prepared picture, then dither strengths $strengths" >&2
