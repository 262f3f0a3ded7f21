#!/bin/sh
# A contact sheet of the tone figures' photo set (bench/photos/, fetched into
# CACHE_DIR): one column per photo, in the order of bench/photos/README.md;
# top, the photo's own prepared picture (vicline-prep --tone none); middle,
# what the converter makes of it; bottom, what it makes of the picture
# vicline-prep's defaults (the automatic tone) give. Every picture is shown
# at the display's proportions, each pixel twice as wide as tall, the
# results through vicline-view as the data files hold them.
#
# usage: bench/tone_sheet.sh BUILD_DIR CACHE_DIR OUTPUT.png
#   e.g. bench/tone_sheet.sh build build/photo-cache docs/tone_sheet.png
# needs: vicline, vicline-prep and vicline-view built in BUILD_DIR, the vips
# command (libvips-tools), and what bench/photos/fetch.sh needs.
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 BUILD_DIR CACHE_DIR OUTPUT.png" >&2
    exit 1
fi
here=$(dirname "$0")
build=$1
cache=$2
output=$3
. "$here/sheet_setup.sh"

# Converts the prepared picture $1.ppm and shows the result as $1_view.png.
convert_and_view() {
    "$build/vicline" -q "$1" "$1_preview" "$1.bitmap" "$1.cells" "$1.aux" "$1.screen"
    "$build/vicline-view" --no-swatches "$1.bitmap" "$1.cells" "$1.aux" "$1.screen" "$1_view"
}

own="" before="" after=""
for photo in $photos; do
    name=$(basename "$photo")
    name=${name%.*}
    "$build/vicline-prep" --tone none "$photo" "$work/$name"
    "$build/vicline-prep" "$photo" "$work/${name}_auto"
    # The photo's own picture, widened as the display shows it.
    vips resize "$work/$name.ppm" "$work/${name}_wide.png" 2 --vscale 1 --kernel nearest
    convert_and_view "$work/$name"
    convert_and_view "$work/${name}_auto"
    own="${own:+$own }$work/${name}_wide.png"
    before="${before:+$before }$work/${name}_view.png"
    after="${after:+$after }$work/${name}_auto_view.png"
done
set -- $own
across=$#
vips arrayjoin "$own $before $after" "$work/sheet.v" --across "$across" --shim "$gap" --background "$grey"
vips copy "$work/sheet.v" "$output$format"
echo "$output: $across photos; rows: the photo, --tone none, the defaults" >&2
