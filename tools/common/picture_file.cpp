#include "common/picture_file.h"

#include <cstdio>

#include "image/image.h"
#include "image/pnm.h"

namespace {

constexpr unsigned kMaxSample = 255;
// The magic, two numbers below 2^32 and the maximum value, with room to spare.
constexpr std::size_t kHeaderBytes = 48;

}  // namespace

FileResult write_ppm(const char* name, std::uint32_t width, std::uint32_t height, const std::uint8_t* const* rows) {
    OutputFile file;
    const FileResult opened = output_open(name, &file);
    if (opened.step != FILE_DONE) return opened;
    char header[kHeaderBytes];
    const int header_bytes =
        std::snprintf(header, sizeof header, "%s\n%u %u\n%u\n", kind_magic(PIXEL_RGB), width, height, kMaxSample);
    output_write(&file, header, static_cast<std::size_t>(header_bytes));
    const std::size_t row_bytes = std::size_t{width} * kChannels;
    for (std::uint32_t y = 0; y < height; ++y) output_write(&file, rows[y], row_bytes);
    return output_close(&file);
}
