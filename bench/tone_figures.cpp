// How light the converter's result looks next to the photo it came from.
//
//   tone_figures PHOTO PREVIEW [PHOTO PREVIEW ...]
//
// PHOTO is a prepared 88 x 400 picture and PREVIEW the 120 x 400 preview that
// vicline made of it, both given as base names (".ppm" appended, as vicline
// names them). For each pair one line on standard output:
//
//   PHOTO_L RESULT_L DIFFERENCE CRUSHED TARGET_L
//
// the photo's lightness and the result's (the mean L* of their 4 x 4 blocks,
// tone/lightness.h; the result is the preview's first 88 columns), the result's
// minus the photo's, the count of blocks crushed to black, and the lightness
// the result can keep at best: the photo's, or the palette white's where the
// photo is lighter. Any failure
// prints one line on standard error naming the file and ends with status 1.
#include <cstdio>
#include <cstring>

#include "encoder/records.h"
#include "support/image.h"
#include "image/pnm.h"
#include "tone/lightness.h"

namespace {

constexpr const char* kProgram = "tone_figures";
constexpr const char* kUsage = "usage: tone_figures PHOTO PREVIEW [PHOTO PREVIEW ...]\n";

// The blocks of the picture named `base`, which must be `width` x 400 RGB;
// prints the reason and gives false otherwise. The size is held exact here,
// though the measure reads only the first 88 columns, so that a photo and a
// preview given the wrong way round are refused.
bool measure_file(const char* base, std::uint32_t width, BlockLightness* out) {
    LoadReport report{};
    Image* picture = image_load(base, &report);
    if (!picture) {
        const char* extension = kind_extension(report.kind);
        std::fprintf(stderr, "%s: %s%s: %s%s%s\n", kProgram, base, extension ? extension : "",
                     load_error_text(report.error), report.system_error ? ": " : "",
                     report.system_error ? std::strerror(report.system_error) : "");
        return false;
    }
    const char* extension = kind_extension(picture->kind);
    bool measured = false;
    if (picture->width != width || picture->height != kLines) {
        std::fprintf(stderr, "%s: %s%s: picture is %u x %u, expected %u x %u\n", kProgram, base, extension,
                     picture->width, picture->height, width, kLines);
    } else if (const LightnessError error = measure_blocks(picture, out); error != LIGHTNESS_OK) {
        std::fprintf(stderr, "%s: %s%s: %s\n", kProgram, base, extension, lightness_error_text(error));
    } else {
        measured = true;
    }
    image_destroy(picture);
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 1) % 2 != 0) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        BlockLightness photo, result;
        if (!measure_file(argv[i], kPictureWidth, &photo) || !measure_file(argv[i + 1], kPreviewWidth, &result))
            return 1;
        const double photo_lightness = mean_lightness(photo), result_lightness = mean_lightness(result);
        std::printf("%.2f %.2f %+.2f %d %.2f\n", photo_lightness, result_lightness, result_lightness - photo_lightness,
                    crushed_blocks(photo, result), target_lightness(photo_lightness));
    }
    return 0;
}
