#!/bin/sh
# Two builds of the search side by side in one run: bench_search of each
# (fast and baseline kernels, the fastest of repeated encodes per picture),
# run twice in turn so that a change in the machine's load falls on both
# alike, the better of the two kept; then the ratio per picture, its median
# and worst, and the peak memory of a whole conversion by each build. With
# THREADS the new build's search walks each line with that many threads
# (bench_search --threads), the old one's as it always did; with KERNEL set
# (baseline, avx2 or avx512) the new build's fast search runs that kernel
# build (bench_search --kernel) where the old one runs its widest. Pin it to
# cores to have both builds run on the same ones: taskset -c 4-7 bench/compare.sh ...
# usage: [KERNEL=BUILD] bench/compare.sh OLD_BUILD NEW_BUILD [SECONDS_PER_PICTURE [THREADS]]
set -eu
old=$1
new=$2
seconds=${3:-1}
new_flags="${4:+--threads=$4} ${KERNEL:+--kernel=$KERNEL}"
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # build file [flags]: "picture fast baseline" per line
    "$1/bench_search" --fast-only --baseline --fast-seconds="$seconds" ${3:-} 2>/dev/null |
        awk -F'|' 'NF == 5 && $3 ~ /^ *[0-9.]+ *$/ { gsub(/ /, ""); print $2, $3, $4 }' >"$2"
}
run "$old" "$work/old1"
run "$new" "$work/new1" "$new_flags"
run "$old" "$work/old2"
run "$new" "$work/new2" "$new_flags"

paste -d' ' "$work/old1" "$work/old2" "$work/new1" "$work/new2" | awk '
    function least(a, b) { return a < b ? a : b }
    function sort(v, n,   i, j, t) { for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
    function middle(v, n) { sort(v, n); return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
    BEGIN { print "| picture | old fast (s) | new fast (s) | new / old | old baseline (s) | new baseline (s) | new / old |"
            print "|---|---|---|---|---|---|---|" }
    { of = least($2, $5); nf = least($8, $11); ob = least($3, $6); nb = least($9, $12)
      f[NR] = nf / of; b[NR] = nb / ob; wf = (NR == 1 || f[NR] > wf) ? f[NR] : wf; wb = (NR == 1 || b[NR] > wb) ? b[NR] : wb
      printf "| %s | %.4f | %.4f | %.3f | %.4f | %.4f | %.3f |\n", $1, of, nf, f[NR], ob, nb, b[NR] }
    END { printf "\nnew / old, fast kernel: median %.3f, worst %.3f\n", middle(f, NR), wf
          printf "new / old, baseline kernel: median %.3f, worst %.3f\n", middle(b, NR), wb }'

for build in "$old" "$new"; do
    printf '%s: ' "$build"
    "$here/time_conversion.sh" "$build/vicline" | tr -s ' \t\n' ' '
    echo
done
