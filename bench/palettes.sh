#!/bin/sh
# The fast search's time in every built-in palette against the default's, on
# one build: bench_search (fast and baseline kernels, the fastest of repeated
# encodes per picture) on the benchmark set in each palette, the synthetic
# pictures made anew of that palette's own colours (make_stress_pictures
# PALETTE), so that each palette meets its own hardest lines. The palettes
# are run in turn, the whole round twice so that a change in the machine's
# load falls on all alike, the better of the two kept; then per palette the
# ratio to the default on each picture, its median and its worst.
# usage: bench/palettes.sh BUILD [SECONDS_PER_PICTURE]
set -eu
build=$1
seconds=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
palettes="default mike-pal mike-ntsc colodore 6561-101 vice-classic encyclopedia"

for palette in $palettes; do
    mkdir "$work/$palette"
    "$build/make_stress_pictures" "$work/$palette" "$palette"
done

run() {  # palette file: "picture fast baseline" per line
    set -- "$1" "$2" "$here"/pictures/*.ppm "$work/$1"/*.ppm "$here/../tests/data/golden/chart/input.ppm" \
        "$here/../samples/dandelion.ppm"
    palette=$1 out=$2
    shift 2
    bases=$(for f in "$@"; do printf '%s ' "${f%.ppm}"; done)
    # shellcheck disable=SC2086
    "$build/bench_search" --fast-only --baseline --fast-seconds="$seconds" --palette="$palette" $bases 2>/dev/null |
        awk -F'|' 'NF == 5 && $3 ~ /^ *[0-9.]+ *$/ { gsub(/ /, ""); print $2, $3, $4 }' >"$out"
}
for round in 1 2; do
    for palette in $palettes; do run "$palette" "$work/$palette.$round"; done
done

echo "| palette | fast: median | fast: worst (picture) | baseline: median | baseline: worst (picture) |"
echo "|---|---|---|---|---|"
for palette in $palettes; do
    paste -d' ' "$work/default.1" "$work/default.2" "$work/$palette.1" "$work/$palette.2" | awk -v name="$palette" '
        function least(a, b) { return a < b ? a : b }
        function sort(v, n,   i, j, t) { for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
        function middle(v, n) { sort(v, n); return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        { df = least($2, $5); db = least($3, $6); pf = least($8, $11); pb = least($9, $12)
          f[NR] = pf / df; b[NR] = pb / db
          if (NR == 1 || f[NR] > wf) { wf = f[NR]; wfn = $1 }
          if (NR == 1 || b[NR] > wb) { wb = b[NR]; wbn = $1 } }
        END { printf "| %s | %.3f | %.3f (%s) | %.3f | %.3f (%s) |\n", name, middle(f, NR), wf, wfn, middle(b, NR), wb, wbn }'
done
