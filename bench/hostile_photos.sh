#!/bin/sh
# The budgets against hostile photos: runs vicline-prep on each file that
# make_hostile_photos writes (bombs in every format, files cut short, large
# valid photos), on devices, a sparse file and an endless FIFO, and
# vicline-photo on several large photos at once, each under /usr/bin/time -v,
# and prints per case the status, the peak memory and the wall time.
# Every case must end, taken or refused, under 200 MB and 5 s, and every
# refused one under 64 MB (but the FIFO, which is read up to the budget
# before it is refused); the script ends with status 1 if one does not.
# Needs jpegtran (libjpeg-turbo-progs) and /usr/bin/time (time).
# usage: bench/hostile_photos.sh [BUILD_FOLDER]
set -eu
here=$(dirname "$0")
build=${1:-$here/../build}
prep=$build/vicline-prep
photo=$build/vicline-photo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
most_kb=$((200 * 1000 * 1000 / 1024))
refused_most_kb=$((64 * 1000 * 1000 / 1024))
most_seconds=5

"$build/make_hostile_photos" "$work/photos"
cp "$here/../samples/dandelion_photo.jpg" "$work/photos/"
truncate -s 2G "$work/photos/sparse-2gb.jpg"
# A valid progressive JPEG of 99 scans (one under the cap), each coefficient
# of the first two components a scan of its own, at the budget's edge.
awk 'BEGIN { print "0,1,2: 0-0, 0, 0;"; for (k = 1; k < 64; ++k) printf "0: %d-%d, 0, 0;\n", k, k;
             for (k = 1; k < 34; ++k) printf "1: %d-%d, 0, 0;\n", k, k; print "1: 34-63, 0, 0;"; print "2: 1-63, 0, 0;" }' \
    >"$work/scans"
jpegtran -scans "$work/scans" -outfile "$work/photos/edge-jpeg-99-scans-4500.jpg" \
    "$work/photos/edge-jpeg-progressive-444-4500.jpg"

failures=0
printf '%-34s %-8s %10s %8s  %s\n' case status "peak KB" seconds message
# measure NAME [--fifo] COMMAND...: runs the command, prints its line and
# checks it against the limits.
measure() {
    name=$1
    shift
    fifo=0
    if [ "$1" = --fifo ]; then
        fifo=1
        shift
    fi
    set +e
    timeout 60 /usr/bin/time -f '%M %e' -o "$work/time" "$@" >"$work/out" 2>"$work/err"
    status=$?
    set -e
    peak=$(cut -d' ' -f1 "$work/time" | tail -1)
    seconds=$(cut -d' ' -f2 "$work/time" | tail -1)
    message=$(head -1 "$work/err" | sed "s|$work/[^:]*: ||" | cut -c1-100)
    verdict=refused
    [ "$status" -eq 0 ] && verdict=taken
    [ "$status" -gt 1 ] && verdict="status $status"
    printf '%-34s %-8s %10s %8s  %s\n' "$name" "$verdict" "$peak" "$seconds" "$message"
    over=$(awk -v p="$peak" -v s="$seconds" -v m="$most_kb" -v t="$most_seconds" 'BEGIN { print (p > m || s > t) }')
    if [ "$status" -gt 1 ] || [ "$over" -eq 1 ]; then
        echo "  over the limits: $name"
        failures=$((failures + 1))
    fi
    if [ "$status" -eq 1 ] && [ "$fifo" -eq 0 ] && [ "$peak" -gt "$refused_most_kb" ]; then
        echo "  refused above 64 MB: $name"
        failures=$((failures + 1))
    fi
}

for file in "$work/photos"/*; do
    measure "$(basename "$file")" "$prep" "$file" "$work/out"
done
measure /dev/zero "$prep" /dev/zero "$work/out"
measure /dev/urandom "$prep" /dev/urandom "$work/out"
measure "endless FIFO" --fifo sh -c "cat /dev/zero | '$prep' /dev/stdin '$work/out'"
measure "GIF bomb, address space 300 MB" sh -c "ulimit -v 300000; exec '$prep' '$work/photos/gif-one-pixel-10000.gif' '$work/out'"
measure "WebP bomb, address space 300 MB" sh -c "ulimit -v 300000; exec '$prep' '$work/photos/webp-lossless-10000.webp' '$work/out'"
mkdir "$work/many" "$work/many-out"
for i in 1 2 3 4 5 6; do
    cp "$work/photos/png-48mp.png" "$work/many/large$i.png"
done
measure "vicline-photo -j 6, six 48 MP PNGs" "$photo" -q -j 6 -o "$work/many-out" "$work/many"/large*.png
mkdir "$work/edge" "$work/edge-out"
cp "$work/photos"/edge-* "$work/photos/dandelion_photo.jpg" "$work/photos"/*.heic "$work/edge/" 2>/dev/null || true
measure "vicline-photo -j 6, the edge photos" "$photo" -q -j 6 -o "$work/edge-out" "$work/edge"/*

if [ "$failures" -ne 0 ]; then
    echo "$failures cases over the limits"
    exit 1
fi
echo "every case within the limits"
