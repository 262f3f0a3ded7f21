// Fuzz target for the picture reader. Each input is written to a picture file
// and loaded, and whatever comes back is checked and released, so that the
// sanitizers watch every path the reader takes on hostile bytes. The same body
// replays saved inputs without libFuzzer (replay.cpp).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_directory.h"
#include "support/image.h"
#include "image/pnm.h"

namespace {

const std::string& base_name() {
    static const std::string base = std::string(fuzz_directory()) + "/pic";
    return base;
}

// The digit of the magic picks the extension the reader will find, so that
// grey and word headers are read as such; any other input becomes a ".ppm".
const char* extension_for(const std::uint8_t* data, std::size_t size) {
    if (size >= 2 && data[0] == 'P' && data[1] == '5') return ".pgm";
    if (size >= 2 && data[0] == 'P' && data[1] == '7') return ".pfm";
    return ".ppm";
}

// Dies unless a loaded picture is what its report says, with every row there;
// reading each row in full lets the address sanitizer catch a short one.
void check_picture(const Image* image, const LoadReport& report) {
    if ((image != nullptr) != (report.error == LOAD_OK)) std::abort();
    if (!image) return;
    if (image->width != report.width || image->height != report.height || image->kind != report.kind) std::abort();
    const std::size_t row_bytes = std::size_t{image->width} * pixel_bytes(image->kind);
    volatile unsigned char last = 0;  // volatile, so that no read is left out
    for (std::uint32_t y = 0; y < image->height; ++y) {
        if (!image->rows[y]) std::abort();
        for (std::size_t i = 0; i < row_bytes; ++i) last = image->rows[y][i];
    }
    (void)last;
    if (image->rows[image->height]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = base_name() + extension_for(data, size);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();

    LoadReport report;
    Image* image = image_load(base_name().c_str(), &report);
    check_picture(image, report);
    image_destroy(image);
    unlink(path.c_str());
    return 0;
}
