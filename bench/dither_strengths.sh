#!/bin/sh
# The search at each dither strength against full strength, on the
# benchmark set of bench_search: the fastest of repeated encodes per picture,
# fast and baseline kernels, every strength run twice in turn so that a change
# in the machine's load falls on all of them alike, the better of the two
# kept. Prints per strength the ratio of each picture's time to its time at
# full strength, and the median and worst of those ratios.
# usage: bench/dither_strengths.sh BUILD [SECONDS_PER_PICTURE [STRENGTH...]]
set -eu
build=$1
seconds=${2:-1}
[ $# -gt 2 ] && shift 2 || set -- 12 8 4 0
strengths="16 $*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # strength file: "picture fast baseline" per line
    "$build/bench_search" --fast-only --baseline --fast-seconds="$seconds" --dither="$1" 2>/dev/null |
        awk -F'|' 'NF == 5 && $3 ~ /^ *[0-9.]+ *$/ { gsub(/ /, ""); print $2, $3, $4 }' >"$2"
}
for pass in 1 2; do
    for s in $strengths; do run "$s" "$work/$s.$pass"; done
done
for s in $strengths; do
    paste -d' ' "$work/$s.1" "$work/$s.2" |
        awk '{ print $1, ($2 < $5 ? $2 : $5), ($3 < $6 ? $3 : $6) }' >"$work/$s"
done

for s in $strengths; do
    [ "$s" = 16 ] && continue
    paste -d' ' "$work/16" "$work/$s" | awk -v s="$s" '
        function sort(v, n,   i, j, t) { for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
        function middle(v, n) { sort(v, n); return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        BEGIN { printf "\nstrength %s against 16\n\n| picture | 16: fast (s) | %s: fast (s) | ratio | 16: baseline (s) | %s: baseline (s) | ratio |\n|---|---|---|---|---|---|---|\n", s, s, s }
        { f[NR] = $5 / $2; b[NR] = $6 / $3
          if (NR == 1 || f[NR] > wf) { wf = f[NR]; wfn = $1 }
          if (NR == 1 || b[NR] > wb) { wb = b[NR]; wbn = $1 }
          printf "| %s | %.4f | %.4f | %.3f | %.4f | %.4f | %.3f |\n", $1, $2, $5, f[NR], $3, $6, b[NR] }
        END { printf "\nstrength %s / 16, fast kernel: median %.3f, worst %.3f (%s)\n", s, middle(f, NR), wf, wfn
              printf "strength %s / 16, baseline kernel: median %.3f, worst %.3f (%s)\n", s, middle(b, NR), wb, wbn }'
done
