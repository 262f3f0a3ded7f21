#!/bin/sh
# The tone figures' photo set (bench/photos/README.md): downloads the Debian
# packages that hold the photos into CACHE_DIR/debs (once), takes each photo
# out of its package into CACHE_DIR/photos, checks its sha256, and makes the
# two derived copies: a JPEG stored sideways with EXIF orientation 6, from an
# upright photo kept in CACHE_DIR/sources, and a Display P3 JPEG with its
# profile, from an sRGB photo of the set. Prints the set's file paths, one a
# line, in the order of the table; progress goes to standard error. A photo
# already there with the right sha256 is left as it is. With --all it also
# fetches, and prints after the set, the photos only the subject benchmark
# measures (bench/photos/subjects.txt).
#
# usage: bench/photos/fetch.sh [--all] CACHE_DIR   (a folder under the build tree)
# needs: apt-get, dpkg-deb, sha256sum, jpegtran (libjpeg-turbo-progs),
# exiftool (libimage-exiftool-perl) and vips (libvips-tools).
set -eu
all=no
if [ "${1-}" = --all ]; then
    all=yes
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 [--all] CACHE_DIR" >&2
    exit 1
fi
mkdir -p "$1"
cache=$(cd "$1" && pwd)
mkdir -p "$cache/debs" "$cache/photos" "$cache/sources"

for tool in apt-get dpkg-deb sha256sum jpegtran exiftool vips; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool not found (jpegtran: apt-get install libjpeg-turbo-progs; exiftool: libimage-exiftool-perl; vips: libvips-tools)" >&2
        exit 1
    fi
done

# name, where it goes (photos: measured; sources: only the source of a
# derived copy; subjects: measured by the subject benchmark alone, fetched
# with --all), package, version, path in the package, sha256.
set_table() {
    cat <<'EOF'
astronaut.png photos python3-skimage 0.19.3-8 /usr/lib/python3/dist-packages/skimage/data/astronaut.png 88431cd9653ccd539741b555fb0a46b61558b301d4110412b5bc28b5e3ea6cb5
cameraman.png photos python3-skimage 0.19.3-8 /usr/lib/python3/dist-packages/skimage/data/camera.png b0793d2adda0fa6ae899c03989482bff9a42d3d5690fc7e3648f2795d730c23a
dogs.jpg sources lomiri-wallpapers-16.04 20.04.0-2 /usr/share/backgrounds/friends_by_Aitzol_Berasategi.jpg cc40e313c74e421edffe3403def413c16878ce14661cce7ec5915baeab35538d
storm.jpg photos mate-backgrounds 1.26.0-1 /usr/share/backgrounds/mate/nature/Storm.jpg 77ca53077831d3237f73393a91fc879158abc046d852941c26e90de336356957
aitzgorri.jpg photos lomiri-wallpapers-16.04 20.04.0-2 /usr/share/backgrounds/aitzgorri_by_Aitzol_Berasategi.jpg 66268e7b48f8854d36a28765fac6e23ec1aee251daa6da1f64715f201020ad36
picos.jpg photos lomiri-wallpapers-16.04 20.04.0-2 /usr/share/backgrounds/picosdeeuropa_by_Aitzol_Berasategi.jpg 414d0072b2f6f2c555deafeaef6e45c4fed6fa9ad26eba6560ca8803959cf97a
nuthatch.jpg photos lomiri-wallpapers-20.04 20.04.0-2 /usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg 6572410c09f4492c74ccadde133565a14c0161617d5917d4c820c66d65a44ba7
ladybird.jpg photos mate-backgrounds 1.26.0-1 /usr/share/backgrounds/mate/nature/LadyBird.jpg e35a9a4126ef969c90b29c038058c5a575a20eadd84106a37bf1fa9931e7b61d
flower.jpg photos mate-backgrounds 1.26.0-1 /usr/share/backgrounds/mate/nature/FreshFlower.jpg 972b0a0c4e5e3fa93f4f244fc84bc64b121a5eac3aaa5856f1308c1f38a02f8e
dandelion.jpg photos lomiri-wallpapers-16.04 20.04.0-2 /usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg a5634d1ab5e41a3568e92d4a894a500c92b891f9ff734e50bd224d6e185a605f
wood.jpg photos mate-backgrounds 1.26.0-1 /usr/share/backgrounds/mate/nature/Wood.jpg 19c78500ac00a622e19907ab9cc7d06d46fe08c4a6142759a84195696150ec07
rose.webp photos golang-golang-x-image-dev 0.5.0-1 /usr/share/gocode/src/golang.org/x/image/testdata/yellow_rose.lossy.webp e3da6435eb07c68d7532fded39a7a4442602fc96e9d9327cbf6aed084530c44d
sunset.webp photos golang-github-bep-gowebp-dev 0.2.0+dfsg-2 /usr/share/gocode/src/github.com/bep/gowebp/test_data/images/golden/sunset-lossy.webp 0b89a5c22d70a3b6cc0254e9cea1fd87861072f55b78029fe2a7de6985ef43e6
hubble.jpg photos python3-skimage 0.19.3-8 /usr/lib/python3/dist-packages/skimage/data/hubble_deep_field.jpg 3a19c5dd8a927a9334bb1229a6d63711b1c0c767fb27e2286e7c84a3e2c2f5f4
footballer.jpg subjects opencv-doc 4.6.0+dfsg-12 /usr/share/doc/opencv-doc/examples/data/messi5.jpg 1d570e49654e84c7a943918537bd9e5e1ef82920152e147c834006e235be97c9
basketball.png subjects opencv-doc 4.6.0+dfsg-12 /usr/share/doc/opencv-doc/examples/data/basketball1.png ba06f6701f7260998b430c39b6557f775497e6ce7b1a74f0b7ea6af371bf54a6
squirrel.jpg subjects opencv-doc 4.6.0+dfsg-12 /usr/share/doc/opencv-doc/examples/data/squirrel_cls.jpg 20bb6e8ae96918a36c9886b6d48e54eedeb3948591e1485c206bc1dc60c8dc8b
EOF
}

# The derived copy: its name, its source, and the sha256 it had when the
# figures in bench/README.md were measured (jpegtran of libjpeg-turbo 2.1.5,
# exiftool 12.57). Other versions may write other bytes for the same picture,
# so a different sha256 is only reported.
rotated=dogs-orientation6.jpg
rotated_source=dogs.jpg
rotated_sha256=917fc2d8bcd31189fb9c6c23cb8fe90e4763190e88f85c55f62bea1e81834e2f

# The Display P3 copy: a phone's camera writes its photos in that wider
# colour space, with its profile embedded. libvips's own Display P3 profile
# (built into libvips-tools' vips) turns the sRGB photo into P3 values and
# is embedded with them; the sha256 is that of the copy made with libvips
# 8.14.1 (its libjpeg-turbo and lcms2), only reported when it differs.
p3=picos-p3.jpg
p3_source=picos.jpg
p3_sha256=6da04c17e2cce33f868797558a6e32ffb640623d3a142f7580ddb7521bcb96db

has_sha256() {  # file sha256
    [ -f "$1" ] && [ "$(sha256sum <"$1" | cut -d' ' -f1)" = "$2" ]
}

cached_deb() {  # package: its .deb in the cache, or nothing
    for deb in "$cache/debs/$1"_*.deb; do
        if [ -f "$deb" ]; then
            echo "$deb"
            return
        fi
    done
}

# The package's .deb, downloaded if the cache has none: the version named if
# the archive still has it, else whichever it has now (the sha256 check
# then decides).
package_deb() {  # package version
    deb=$(cached_deb "$1")
    if [ -z "$deb" ]; then
        echo "downloading $1" >&2
        (cd "$cache/debs" && { apt-get download "$1=$2" >&2 || apt-get download "$1" >&2; })
        deb=$(cached_deb "$1")
    fi
    echo "$deb"
}

set_table | while read -r name folder package version path sha256; do
    [ "$folder" = subjects ] && [ "$all" = no ] && continue
    [ "$folder" = subjects ] && folder=photos
    target=$cache/$folder/$name
    has_sha256 "$target" "$sha256" && continue
    deb=$(package_deb "$package" "$version")
    dpkg-deb --fsys-tarfile "$deb" | tar -x -O ".$path" >"$target.part"
    if ! has_sha256 "$target.part" "$sha256"; then
        echo "$0: $name ($path in $deb): sha256 is not $sha256" >&2
        rm -f "$target.part"
        exit 1
    fi
    mv "$target.part" "$target"
done

# A phone stores a photo taken upright as the sensor saw it, on its side, and
# tags it "rotate 90 degrees clockwise to show" (orientation 6). Here the
# upright photo is turned a quarter back, losslessly (jpegtran moves the
# coded blocks; -trim drops the partial blocks at the edge that cannot be
# turned so), and tagged 6: shown as the tag says, it is upright again.
target=$cache/photos/$rotated
if [ ! -f "$target" ]; then
    jpegtran -copy all -rotate 270 -trim "$cache/sources/$rotated_source" >"$target.part"
    exiftool -q -n -Orientation=6 -overwrite_original "$target.part"
    mv "$target.part" "$target"
fi
if [ "$(exiftool -s3 -n -Orientation "$target")" != 6 ]; then
    echo "$0: $target: EXIF orientation is not 6" >&2
    exit 1
fi
has_sha256 "$target" "$rotated_sha256" ||
    echo "$0: note: $rotated differs from the copy the figures of bench/README.md were measured on (other jpegtran or exiftool?)" >&2

p3_target=$cache/photos/$p3
if [ ! -f "$p3_target" ]; then
    vips icc_transform "$cache/photos/$p3_source" "$p3_target.part.jpg[Q=92]" p3 --input-profile srgb
    mv "$p3_target.part.jpg" "$p3_target"
fi
has_sha256 "$p3_target" "$p3_sha256" ||
    echo "$0: note: $p3 differs from the copy the README's figures were measured on (other libvips?)" >&2

set_table | while read -r name folder rest; do
    [ "$folder" = photos ] && echo "$cache/photos/$name"
    if [ "$name" = "$rotated_source" ]; then echo "$target"; fi
    if [ "$name" = "$p3_source" ]; then echo "$p3_target"; fi
done
if [ "$all" = yes ]; then
    set_table | while read -r name folder rest; do
        [ "$folder" = subjects ] && echo "$cache/photos/$name"
    done
fi
