#!/bin/sh
# The AVX2 and AVX-512 builds of the search kernel may each define one
# external function, its entry point. Any other (an inline function, a
# library template) would be a copy that other objects also define, compiled
# for the wider processor: the linker keeps one copy of each, and if it kept
# this one a narrower path would run instructions its processor lacks. (Weak
# data objects, such as the reference to the exception personality routine
# that sanitized builds emit, hold no code and are left alone.)
#
#   kernel_symbols.sh LIBRARY
set -eu
library=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for build in avx2 avx512; do
    member=fast_search_$build.cpp.o
    if ! ar t "$library" | grep -qx "$member"; then
        echo "no $build build of the kernel in $library: nothing to check"
        continue
    fi
    (cd "$work" && ar x "$library" "$member")
    nm -C -g --defined-only "$work/$member" | awk '$2 != "V" && $2 != "v" { $1 = ""; $2 = ""; sub(/^  /, ""); print }' >"$work/defined"
    expected="fast_search_$build::line_choice(FastSearch*, int const*, int, ErrorRow const*, int)"
    if [ "$(cat "$work/defined")" != "$expected" ]; then
        echo "the $build kernel object defines external symbols other than its entry point:"
        grep -vxF "$expected" "$work/defined" || true
        status=1
    else
        echo "the $build kernel object defines only its entry point"
    fi
done
exit $status
