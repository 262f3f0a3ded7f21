#!/usr/bin/env bash
# Checks an installed vicline as a user meets it: every file the install
# should put in PREFIX and nothing else, the shared library's name, version
# and exported names, then the example program built against a moved copy of
# the tree, through find_package(vicline) and through pkg-config, each with
# the shared and with the static library. Each of the four programs converts
# samples/dandelion.ppm and must write exactly the golden outputs.
#
# usage: tests/package/check.sh PREFIX
# PREFIX must hold an install of a build with libvips (all four programs).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
example=$root/examples/encode.c
input=$root/samples/dandelion.ppm
golden=$root/tests/data/golden/photo_dandelion
outputs=(preview.ppm bitmap.bin cells.bin auxreg.bin screen.bin)
# Strict C99 with every warning: the installed header must be plain C.
c_flags=(-std=c99 -Wall -Wextra -Wpedantic -Werror)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "package check: $*" >&2
    failures=$((failures + 1))
}

# The library folder is GNUInstallDirs' choice (lib, lib64, lib/MULTIARCH):
# the one that holds the pkg-config file.
pc=$(cd "$prefix" && find . -path '*/pkgconfig/vicline.pc' | sed 's|^\./||')
if [ -z "$pc" ] || [ "$(wc -l <<<"$pc")" -ne 1 ]; then
    echo "package check: no single vicline.pc in $prefix" >&2
    exit 1
fi
libdir=${pc%/pkgconfig/vicline.pc}

header=$prefix/include/vicline_version.h
[ -f "$header" ] || { echo "package check: include/vicline_version.h missing" >&2; exit 1; }
version=$(sed -n 's/^#define VICLINE_VERSION_STRING "\(.*\)"$/\1/p' "$header")
major=${version%%.*}
[ -n "$version" ] || { echo "package check: no VICLINE_VERSION_STRING in $header" >&2; exit 1; }

# Every file, and nothing more. The exported targets' per-configuration file
# is named after the build type.
expected=(
    bin/vicline bin/vicline-decode bin/vicline-prep bin/vicline-view bin/vicline-photo
    include/vicline.h include/vicline_version.h
    "$libdir/libvicline.a" "$libdir/libvicline.so" "$libdir/libvicline.so.$major" "$libdir/libvicline.so.$version"
    "$libdir/cmake/vicline/viclineConfig.cmake" "$libdir/cmake/vicline/viclineConfigVersion.cmake"
    "$libdir/cmake/vicline/viclineTargets.cmake" "$libdir/cmake/vicline/viclineTargets-CONFIG.cmake"
    "$libdir/pkgconfig/vicline.pc"
    share/man/man1/vicline.1 share/man/man1/vicline-decode.1 share/man/man1/vicline-prep.1
    share/man/man1/vicline-view.1 share/man/man1/vicline-photo.1
)
(cd "$prefix" && find . -type f -o -type l) | sed -e 's|^\./||' \
    -e 's|\(/cmake/vicline/viclineTargets-\)[a-z]*\.cmake$|\1CONFIG.cmake|' | sort >"$work/installed"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/installed" >"$work/files.diff"; then
    fail "the installed files are not the expected ones (- missing, + not expected):"
    sed -n '3,$p' "$work/files.diff" | grep '^[-+]' >&2
fi

# The shared library: the links to it, its name for the loader, and only
# the interface's names exported.
lib=$prefix/$libdir
[ "$(readlink "$lib/libvicline.so")" = "libvicline.so.$major" ] || fail "libvicline.so does not link to libvicline.so.$major"
[ "$(readlink "$lib/libvicline.so.$major")" = "libvicline.so.$version" ] ||
    fail "libvicline.so.$major does not link to libvicline.so.$version"
soname=$(readelf -d "$lib/libvicline.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libvicline.so.$major" ] || fail "the shared library's SONAME is '$soname', expected libvicline.so.$major"
foreign=$(nm -D --defined-only "$lib/libvicline.so.$version" | awk '{ print $NF }' | grep -v '^vicline_' || true)
[ -z "$foreign" ] || fail "the shared library exports names outside vicline_:" $'\n'"$foreign"

# Nothing installed may name the folder it was installed to: the copy the
# programs are built against is moved, so that a path kept anywhere breaks.
moved=$work/moved/prefix
mkdir -p "$work/moved"
cp -a "$prefix" "$moved"
named=$(grep -rlF "$prefix" "$moved" || true)
[ -z "$named" ] || fail "installed files name the install folder $prefix:" $'\n'"$named"

# Runs one build of the example and compares what it writes; for a build
# that links the shared library, checks that it does, and the static one
# that it does not.
check_example() {
    local name=$1 program=$2 linkage=$3 out=$work/out/$1 f
    shift 3
    mkdir -p "$out"
    if ! "$@" "$program" "$input" "$out" >"$work/$name.log" 2>&1; then
        fail "$name: the example failed:"
        tail -n 5 "$work/$name.log" >&2
        return
    fi
    for f in "${outputs[@]}"; do
        cmp "$golden/$f" "$out/$f" >/dev/null 2>&1 || fail "$name: $f is not the expected one"
    done
    if readelf -d "$program" | grep -q "(NEEDED).*\[libvicline\.so\.$major\]"; then
        [ "$linkage" = shared ] || fail "$name: linked against the shared library"
    else
        [ "$linkage" = static ] || fail "$name: not linked against the shared library"
    fi
}

# find_package(vicline): the version asked for must match, another major
# version is refused.
cmake_build=$work/cmake
if cmake -S "$root/tests/package" -B "$cmake_build" -G Ninja -DCMAKE_PREFIX_PATH="$moved" \
        -DVICLINE_EXAMPLE="$example" >"$work/cmake.log" 2>&1 && cmake --build "$cmake_build" >>"$work/cmake.log" 2>&1; then
    check_example cmake-shared "$cmake_build/encode_shared" shared
    check_example cmake-static "$cmake_build/encode_static" static
else
    fail "the example does not build with find_package(vicline):"
    cat "$work/cmake.log" >&2
fi
if cmake -S "$root/tests/package" -B "$work/cmake-next" -G Ninja -DCMAKE_PREFIX_PATH="$moved" \
        -DVICLINE_EXAMPLE="$example" -DVICLINE_WANTED_VERSION=$((major + 1)) >"$work/cmake-next.log" 2>&1; then
    fail "find_package(vicline $((major + 1))) takes version $version"
fi

# pkg-config, which sees the moved copy alone. The shared build finds the
# library through LD_LIBRARY_PATH; the static one is linked with -static and
# the private libraries.
export PKG_CONFIG_LIBDIR=$moved/$libdir/pkgconfig
pc_version=$(pkg-config --modversion vicline) || pc_version=''
[ "$pc_version" = "$version" ] || fail "pkg-config gives version '$pc_version', expected $version"
cc=${CC:-cc}
# shellcheck disable=SC2046 # the flags are words to split
if "$cc" "${c_flags[@]}" "$example" -o "$work/pc_shared" $(pkg-config --cflags --libs vicline) \
        >"$work/pc_shared.log" 2>&1; then
    check_example pkg-config-shared "$work/pc_shared" shared env LD_LIBRARY_PATH="$moved/$libdir"
else
    fail "the example does not build with pkg-config --cflags --libs vicline:"
    cat "$work/pc_shared.log" >&2
fi
# shellcheck disable=SC2046
if "$cc" "${c_flags[@]}" -static "$example" -o "$work/pc_static" $(pkg-config --static --cflags --libs vicline) \
        >"$work/pc_static.log" 2>&1; then
    check_example pkg-config-static "$work/pc_static" static
else
    fail "the example does not build with pkg-config --static --cflags --libs vicline:"
    cat "$work/pc_static.log" >&2
fi

if [ $failures -gt 0 ]; then
    echo "package check: FAILED ($failures)" >&2
    exit 1
fi
echo "package check: the installed files, and the example exact through CMake and pkg-config, shared and static"
