#!/bin/sh
# tools/check-platforms compares each picture's outputs as every check does:
# an exact copy of the expected outputs passes; a single changed byte in any
# of the six files, a file one byte longer or a missing file fails, naming
# the file.
# usage: check_platforms.sh SOURCE_DIR CASE_DIR
set -eu
source_dir=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files="preview.ppm bitmap.bin cells.bin auxreg.bin screen.bin rebuilt.ppm"
failures=0

# A fresh copy of the expected outputs in $work/out, as a run leaves them.
fresh() {
    rm -rf "$work/out"
    mkdir "$work/out"
    for f in preview.ppm bitmap.bin cells.bin auxreg.bin screen.bin; do cp "$case_dir/$f" "$work/out/$f"; done
    cp "$case_dir/preview.ppm" "$work/out/rebuilt.ppm"
}

# Runs the comparison; expects status $1 and, for a failure, the file $2 named.
expect() {
    status=0
    bash "$source_dir/tools/check-platforms" --compare "$case_dir" "$work/out" >"$work/said" 2>&1 || status=$?
    if [ "$status" -ne "$1" ]; then
        echo "FAIL ($3): status $status, expected $1:"; cat "$work/said"; failures=$((failures + 1))
    elif [ -n "${2:-}" ] && ! grep -q "$2" "$work/said"; then
        echo "FAIL ($3): $2 not named:"; cat "$work/said"; failures=$((failures + 1))
    elif [ "$1" -eq 0 ] && [ -s "$work/said" ]; then
        echo "FAIL ($3): said something of exact outputs:"; cat "$work/said"; failures=$((failures + 1))
    fi
}

fresh
expect 0 "" "exact copy"

for f in $files; do
    # The byte in the middle of the file, changed in its lowest bit.
    fresh
    size=$(wc -c <"$work/out/$f")
    at=$((size / 2))
    byte=$(od -An -tu1 -j "$at" -N 1 "$work/out/$f" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$work/out/$f" bs=1 seek="$at" conv=notrunc 2>/dev/null
    expect 1 "$f" "$f with byte $at changed"

    fresh
    printf 'x' >>"$work/out/$f"
    expect 1 "$f" "$f one byte longer"

    fresh
    rm "$work/out/$f"
    expect 1 "$f" "$f missing"
done

[ "$failures" -eq 0 ] || exit 1
echo "check-platforms: every changed, longer or missing output caught"
