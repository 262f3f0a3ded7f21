#!/bin/sh
# How light the converter's results look next to the photos they came from,
# on the photo set of bench/photos/ (fetched into CACHE_DIR, see its README).
# Each photo is prepared with vicline-prep's defaults, which leave its tone
# alone: that picture is the photo's own lightness. It is converted, and the
# result measured against it (tone_figures: the mean L* of 4 x 4 blocks, and
# the blocks crushed to black). With PREP OPTIONS the photo is also prepared
# with them, converted, and that result measured against the same photo's
# own picture, so that tone settings can be compared on one table.
#
# A result meets the mark when its L* is within 4 of the photo's own (of the
# palette white's, 86.92, for a photo lighter than that) and no block is
# crushed. Give tone options only: geometry options would measure another
# part of the photo than its own picture shows.
#
# usage: bench/tone_figures.sh BUILD_DIR CACHE_DIR [-- PREP OPTIONS]
#   e.g. bench/tone_figures.sh build build/photo-cache -- --normalize --gamma 1.8
# needs: vicline, vicline-prep and tone_figures built in BUILD_DIR, and what
# bench/photos/fetch.sh needs.
set -eu
usage() {
    echo "usage: $0 BUILD_DIR CACHE_DIR [-- PREP OPTIONS]" >&2
    exit 1
}
[ $# -ge 2 ] || usage
here=$(dirname "$0")
build=$1
cache=$2
shift 2
if [ $# -gt 0 ]; then
    [ "$1" = -- ] || usage
    shift
fi
for program in vicline vicline-prep tone_figures; do
    [ -x "$build/$program" ] || { echo "$0: $build/$program is not built" >&2; exit 1; }
done

# How far from its target a result's L* may be and still meet the mark.
tolerance=4

photos=$("$here/photos/fetch.sh" "$cache")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prepares photo $1 as $2.ppm with the options after them, and converts it
# into the preview $2_preview.ppm.
prepare_and_convert() {
    photo=$1
    base=$2
    shift 2
    "$build/vicline-prep" "$@" "$photo" "$base"
    "$build/vicline" -q "$base" "${base}_preview" /dev/null /dev/null /dev/null /dev/null
}

# One line per photo: name, then the figures of the defaults' result and,
# with options, of theirs: "PHOTO_L RESULT_L DIFFERENCE CRUSHED TARGET_L".
for photo in $photos; do
    name=$(basename "$photo")
    name=${name%.*}
    prepare_and_convert "$photo" "$work/own"
    line="$name $("$build/tone_figures" "$work/own" "$work/own_preview")"
    if [ $# -gt 0 ]; then
        prepare_and_convert "$photo" "$work/tuned" "$@"
        line="$line $("$build/tone_figures" "$work/own" "$work/tuned_preview")"
    fi
    echo "$line"
done >"$work/figures"

awk -v tolerance="$tolerance" -v options="$*" '
    function meets(result, crushed, target) {
        return (result - target <= tolerance && target - result <= tolerance && crushed == 0) ? "yes" : "no"
    }
    function abs(v) { return v < 0 ? -v : v }
    BEGIN {
        tuned = options != ""
        printf "| photo | own L* | defaults: L* | diff | crushed | meets |"
        if (tuned) printf " %s: L* | diff | crushed | meets |", options
        printf "\n|---|---|---|---|---|---|"
        if (tuned) printf "---|---|---|---|"
        printf "\n"
    }
    {
        printf "| %s | %.1f | %.1f | %+.1f | %d | %s |", $1, $2, $3, $4, $5, meets($3, $5, $6)
        off[0] += abs($3 - $6); crushed[0] += $5; met[0] += meets($3, $5, $6) == "yes"
        if (tuned) {
            printf " %.1f | %+.1f | %d | %s |", $8, $9, $10, meets($8, $10, $11)
            off[1] += abs($8 - $11); crushed[1] += $10; met[1] += meets($8, $10, $11) == "yes"
        }
        printf "\n"
    }
    END {
        printf "| **all %d** | | mean off target %.1f | | %d | %d |", NR, off[0] / NR, crushed[0], met[0]
        if (tuned) printf " mean off target %.1f | | %d | %d |", off[1] / NR, crushed[1], met[1]
        printf "\n"
    }' "$work/figures"
