// Writes the hostile photos the budget benchmark runs vicline-prep on, into
// the folder given: small files that claim huge pictures, pictures whose
// decoding costs far more than their size, files cut short, and the large
// valid photos that must still be taken.
//
//   make_hostile_photos FOLDER
//
// They are made at bench time, never kept: some are large, and making them
// takes the image library's savers several seconds.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <vips/vips.h>

#include "prep_fixtures.h"

namespace fs = std::filesystem;
using prep_fixtures::contents;
using prep_fixtures::gif_bomb;
using prep_fixtures::many_scans;

namespace {

bool put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A picture of width x height with a little texture (so that savers cannot
// make it vanishingly small), `bands` bands of `format`.
VipsImage* textured(int width, int height, int bands, VipsBandFormat format) {
    VipsImage *xy = nullptr, *mean = nullptr, *wrapped = nullptr, *joined = nullptr, *scaled = nullptr, *cast = nullptr;
    bool ok = vips_xyz(&xy, width, height, nullptr) == 0 && vips_bandmean(xy, &mean, nullptr) == 0 &&
              vips_remainder_const1(mean, &wrapped, 256, nullptr) == 0;
    if (ok) {
        VipsImage* copies[4] = {wrapped, wrapped, wrapped, wrapped};
        const double scale = format == VIPS_FORMAT_USHORT ? 257.0 : 1.0;
        ok = vips_bandjoin(copies, &joined, bands, nullptr) == 0 &&
             vips_linear1(joined, &scaled, scale, 0.0, nullptr) == 0 && vips_cast(scaled, &cast, format, nullptr) == 0;
    }
    for (VipsImage* step : {xy, mean, wrapped, joined, scaled})
        if (step) g_object_unref(step);
    return ok ? cast : nullptr;
}

bool save(VipsImage* image, const fs::path& path, const char* options) {
    if (!image) return false;
    const std::string name = path.string() + options;
    const int failed = vips_image_write_to_file(image, name.c_str(), nullptr);
    g_object_unref(image);
    return failed == 0;
}


}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || VIPS_INIT(argv[0])) {
        std::fprintf(stderr, "usage: make_hostile_photos FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    // Pictures saved by the library: bombs, large valid photos, and the
    // largest of each kind the default budget takes, near its edge.
    struct Saved {
        int width, height;
        VipsBandFormat format;
        const char* name;
        const char* options;
        bool heif;
    };
    constexpr VipsBandFormat kByte = VIPS_FORMAT_UCHAR;
    const Saved saved[] = {
        {10000, 10000, kByte, "webp-lossless-10000.webp", "[lossless,effort=0]", false},
        {7000, 7000, VIPS_FORMAT_USHORT, "png-interlaced-16bit-7000.png", "[interlace,bitdepth=16,compression=9]",
         false},
        {10000, 10000, kByte, "jpeg-progressive-10000.jpg", "[interlace,Q=20]", false},
        {8000, 6000, kByte, "jpeg-baseline-48mp.jpg", "[Q=90]", false},
        {10000, 10000, kByte, "tiff-deflate-10000.tif", "[compression=deflate]", false},
        {10000, 10000, kByte, "tiff-deflate-tiled-10000.tif",
         "[compression=deflate,tile,tile-width=1024,tile-height=1024]", false},
        {1, 200000, kByte, "png-1x200000.png", "", false},
        {8000, 6000, kByte, "png-48mp.png", "[compression=1]", false},
        {10000, 10000, kByte, "ppm-10000.ppm", "", false},
        {4000, 4000, kByte, "edge-gif-4000.gif", "", false},
        {3000, 3000, kByte, "edge-webp-lossless-3000.webp", "[lossless,effort=0]", false},
        {4500, 4500, kByte, "edge-jpeg-progressive-444-4500.jpg", "[interlace,no-subsample,Q=95]", false},
        {5000, 5000, kByte, "edge-png-interlaced-5000.png", "[interlace]", false},
        {11000, 2000, kByte, "edge-png-11000-wide.png", "", false},
        {5000, 5000, kByte, "edge-tiff-lzw-5000.tif", "[compression=lzw]", false},
        {4000, 4000, kByte, "heic-4000.heic", "[Q=30]", true},
        {4000, 4000, kByte, "avif-4000.avif", "[Q=30,effort=0]", true},
    };
    const bool heif = vips_type_find("VipsOperation", "heifsave") != 0;
    bool ok = true;
    for (const Saved& picture : saved)
        if (heif || !picture.heif)
            ok &= save(textured(picture.width, picture.height, 3, picture.format), folder / picture.name,
                       picture.options);
    ok &= put(folder / "gif-one-pixel-10000.gif", gif_bomb(10000, 10000));
    const std::string progressive = contents(folder / "jpeg-progressive-10000.jpg");
    ok &= put(folder / "jpeg-progressive-cut.jpg", progressive.substr(0, progressive.size() / 2));
    // A flat picture's last scan is a few bytes: repeated, a small file of
    // very many scans.
    VipsImage* flat = nullptr;
    ok &= vips_black(&flat, 2000, 2000, "bands", 3, nullptr) == 0 &&
          save(flat, folder / "small-progressive.jpg", "[interlace,Q=20]");
    ok &= put(folder / "jpeg-20000-scans.jpg", many_scans(contents(folder / "small-progressive.jpg"), 20000));
    fs::remove(folder / "small-progressive.jpg");
    if (!ok) std::fprintf(stderr, "make_hostile_photos: %s", vips_error_buffer());
    vips_shutdown();
    return ok ? 0 : 1;
}
