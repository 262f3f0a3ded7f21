#!/bin/sh
# vicline-prep against the ImageMagick recipe it replaces, side by side in one
# run, on the camera photo (a progressive JPEG) and on a baseline re-encode
# of it made here with jpegtran (lossless: the same picture, sequential scan).
# Each command runs RUNS times under /usr/bin/time -v; the best wall time and
# the highest peak resident memory are kept, and their ratios printed. Then
# the whole way from the photo to the PNG (prep, convert, view) on one core,
# and the refusal of two decompression bombs.
#
# usage: bench/prep_vs_imagemagick.sh [BUILD_DIR [PHOTO [RUNS]]]
# needs: ImageMagick's convert, jpegtran (libjpeg-turbo-progs), python3 for
# the bombs, taskset (util-linux) to hold the whole way to one core.
set -eu
here=$(dirname "$0")
build=${1:-$here/../build}
photo=${2:-$here/../samples/dandelion_photo.jpg}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run of a command: "SECONDS KILOBYTES" from /usr/bin/time -v.
measure() {
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time" || true
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
        /Maximum resident set size/ { kb = $2 }
        END { printf "%.3f %d\n", s, kb }' "$work/time"
}

# The best wall time and the highest peak memory of RUNS runs.
best_of() {
    i=0
    while [ "$i" -lt "$runs" ]; do
        measure "$@"
        i=$((i + 1))
    done | sort -n | awk 'NR == 1 { best = $1 } { if ($2 > kb) kb = $2 } END { printf "%s %d\n", best, kb }'
}

jpegtran -copy all "$photo" >"$work/baseline.jpg"
printf '%-26s %10s %12s %10s %12s %8s %8s\n' "picture" "prep s" "prep MB" "magick s" "magick MB" "speed" "memory"
for input in "$photo" "$work/baseline.jpg"; do
    case $input in "$photo") name="camera JPEG, progressive" ;; *) name="baseline re-encode" ;; esac
    set -- $(best_of "$build/vicline-prep" "$input" "$work/prep")
    prep_s=$1 prep_kb=$2
    set -- $(best_of convert "$input" -resize '88x400!' -strip -depth 8 "ppm:$work/magick.ppm")
    magick_s=$1 magick_kb=$2
    awk -v n="$name" -v ps="$prep_s" -v pk="$prep_kb" -v ms="$magick_s" -v mk="$magick_kb" 'BEGIN {
        printf "%-26s %10.3f %12.1f %10.3f %12.1f %7.2fx %8.2f\n", n, ps, pk / 1024, ms, mk / 1024, ms / ps, pk / mk }'
done
echo "speed: ImageMagick's wall time / vicline-prep's; memory: vicline-prep's peak RSS / ImageMagick's"

# The whole way, each program pinned to the same core.
pin=""
command -v taskset >/dev/null && pin="taskset -c 0"
start=$(date +%s%N)
$pin "$build/vicline-prep" "$photo" "$work/photo"
$pin "$build/vicline" "$work/photo" "$work/preview" "$work/bitmap.bin" "$work/cells.bin" "$work/auxreg.bin" \
    "$work/screen.bin" 2>/dev/null
$pin "$build/vicline-view" "$work/bitmap.bin" "$work/cells.bin" "$work/auxreg.bin" "$work/screen.bin" "$work/view"
end=$(date +%s%N)
awk -v ns=$((end - start)) 'BEGIN { printf "whole way, prep + convert + PNG on one core: %.3f s\n", ns / 1e9 }'

# Bombs: a PNG and a JPEG whose headers claim 60000 x 60000.
if command -v python3 >/dev/null; then
    python3 - "$work" <<'EOF'
import struct, sys, zlib
work = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 60000, 60000, 8, 2, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(b'\0' * 1000)) + chunk(b'IEND', b''))
open(work + '/bomb.png', 'wb').write(png)
EOF
    convert -size 16x16 xc:gray "$work/small.jpg"
    python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
jpeg = bytearray(open(work + '/small.jpg', 'rb').read())
at = jpeg.find(b'\xff\xc0')
jpeg[at + 5:at + 9] = (60000).to_bytes(2, 'big') + (60000).to_bytes(2, 'big')
open(work + '/bomb.jpg', 'wb').write(jpeg)
EOF
    for bomb in bomb.png bomb.jpg; do
        set -- $(measure "$build/vicline-prep" "$work/$bomb" "$work/bomb")
        awk -v n="$bomb" -v s="$1" -v kb="$2" 'BEGIN { printf "%s (60000 x 60000) refused in %.3f s, peak %.1f MB\n", n, s, kb / 1024 }'
    done
fi
