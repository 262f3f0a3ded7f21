#!/bin/sh
# How light the converter's results look next to the photos they came from,
# on the photo set of bench/photos/ (fetched into CACHE_DIR, see its README).
# Each photo is prepared with vicline-prep's defaults but --tone none, which
# leaves its tone alone: that picture is the photo's own lightness. It is
# converted, and the result measured against it (tone_figures: the mean L* of
# 4 x 4 blocks, and the blocks crushed to black); so is the result of the
# defaults, whose automatic tone is chosen per photo. With PREP OPTIONS the
# photo is also prepared with them, converted, and that result measured
# against the same photo's own picture, so that tone settings can be compared
# on one table.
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

# One line per photo: name, then the figures of the untoned result, of the
# defaults' and, with options, of theirs: "PHOTO_L RESULT_L DIFFERENCE
# CRUSHED TARGET_L" each.
for photo in $photos; do
    name=$(basename "$photo")
    name=${name%.*}
    prepare_and_convert "$photo" "$work/own" --tone none
    prepare_and_convert "$photo" "$work/auto"
    line="$name $("$build/tone_figures" "$work/own" "$work/own_preview" "$work/own" "$work/auto_preview" | tr '\n' ' ')"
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
    # The figures of set k (0 untoned, 1 the defaults, 2 the options) start
    # at field 2 + 5k: photo, result, difference, crushed, target.
    function column(k,    f) {
        f = 2 + 5 * k
        printf " %.1f | %+.1f | %d | %s |", $(f + 1), $(f + 2), $(f + 3), meets($(f + 1), $(f + 3), $(f + 4))
        off[k] += abs($(f + 1) - $(f + 4)); crushed[k] += $(f + 3); met[k] += meets($(f + 1), $(f + 3), $(f + 4)) == "yes"
    }
    BEGIN {
        sets = options != "" ? 3 : 2
        printf "| photo | own L* | --tone none: L* | diff | crushed | meets | defaults (auto): L* | diff | crushed | meets |"
        if (sets == 3) printf " %s: L* | diff | crushed | meets |", options
        printf "\n|---|---|---|---|---|---|---|---|---|---|"
        if (sets == 3) printf "---|---|---|---|"
        printf "\n"
    }
    {
        printf "| %s | %.1f |", $1, $2
        for (k = 0; k < sets; ++k) column(k)
        printf "\n"
    }
    END {
        printf "| **all %d** | |", NR
        for (k = 0; k < sets; ++k) printf " mean off target %.1f | | %d | %d |", off[k] / NR, crushed[k], met[k]
        printf "\n"
    }' "$work/figures"
