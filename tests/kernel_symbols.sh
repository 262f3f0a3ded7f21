#!/bin/sh
# The AVX2 build of the search kernel may define one external function, its
# entry point. Any other (an inline function, a library template) would be a
# copy that other objects also define, compiled with AVX2: the linker keeps
# one copy of each, and if it kept this one the baseline path would run AVX2
# instructions on a processor without them. (Weak data objects, such as the
# reference to the exception personality routine that sanitized builds emit,
# hold no code and are left alone.)
#
#   kernel_symbols.sh LIBRARY
set -eu
library=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
member=fast_search_avx2.cpp.o
if ! ar t "$library" | grep -qx "$member"; then
    echo "no AVX2 build of the kernel in $library: nothing to check"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && ar x "$library" "$member")
nm -C -g --defined-only "$work/$member" | awk '$2 != "V" && $2 != "v" { $1 = ""; $2 = ""; sub(/^  /, ""); print }' >"$work/defined"
expected='fast_search_avx2::line_choice(FastSearch*, int const*, int, ErrorRow const*, int)'
if [ "$(cat "$work/defined")" != "$expected" ]; then
    echo "the AVX2 kernel object defines external symbols other than its entry point:"
    grep -vxF "$expected" "$work/defined" || true
    exit 1
fi
echo "the AVX2 kernel object defines only its entry point"
