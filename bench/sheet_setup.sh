# What the contact sheets of the photo set (bench/tone_sheet.sh,
# bench/dither_sheet.sh) share, sourced by each with $here, $build and $cache
# set: the programs they need checked, the sheet's gaps, grey and format, the
# photo set fetched into $photos, and a work folder $work removed on exit.
for program in vicline vicline-prep vicline-view; do
    [ -x "$build/$program" ] || { echo "$0: $build/$program is not built" >&2; exit 1; }
done
command -v vips >/dev/null || { echo "$0: the vips command is missing (apt-get install libvips-tools)" >&2; exit 1; }

# Gaps between the pictures and the grey behind them, in sheet pixels.
gap=8
grey=128
# The sheet is written with a palette of 256 colours: a third of the size of
# full colour, every sample within 2 of its value.
format='[palette,compression=9]'

photos=$("$here/photos/fetch.sh" "$cache")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
