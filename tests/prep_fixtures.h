// Pictures for the tests of vicline-prep and vicline-view, made in memory
// with the image library: a picture is drawn pixel by pixel by a function,
// then encoded in the format under test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "support.h"

namespace prep_fixtures {

// The whole of a file, or nothing if it cannot be read.
inline std::string contents(const std::filesystem::path& path) { return test_support::read_file(path); }

// A scratch directory of the test's own, removed with all it holds when the
// object goes; an empty path if none could be made.
struct Scratch {
    test_support::ScratchDir dir{"prep"};
    const std::filesystem::path& path = dir.path();

    // The names in the directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// One pixel's samples (as many as the picture has bands) at x, y.
using Painter = std::function<void(int x, int y, double* samples)>;

// A picture of the given size, bands and sample format, its samples from
// `paint`, with the interpretation set; owned by the caller (g_object_unref).
inline VipsImage* draw(int width, int height, int bands, VipsBandFormat format, VipsInterpretation type,
                       const Painter& paint) {
    const bool words = format == VIPS_FORMAT_USHORT;
    const std::size_t sample_bytes = words ? 2 : 1;
    std::vector<std::uint8_t> raster(std::size_t(width) * height * bands * sample_bytes);
    std::vector<double> samples(bands);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            paint(x, y, samples.data());
            for (int b = 0; b < bands; ++b) {
                const std::size_t at = ((std::size_t(y) * width + x) * bands + b) * sample_bytes;
                const auto value = static_cast<std::uint32_t>(samples[b]);
                if (words) {
                    const auto word = static_cast<std::uint16_t>(value);
                    std::memcpy(&raster[at], &word, 2);
                } else {
                    raster[at] = static_cast<std::uint8_t>(value);
                }
            }
        }
    VipsImage* image = vips_image_new_from_memory_copy(raster.data(), raster.size(), width, height, bands, format);
    VipsImage* typed = nullptr;
    vips_copy(image, &typed, "interpretation", type, nullptr);
    g_object_unref(image);
    return typed;
}

// A flat-coloured RGB picture painter.
inline Painter flat(double r, double g, double b) {
    return [=](int, int, double* s) {
        s[0] = r;
        s[1] = g;
        s[2] = b;
    };
}

// The picture encoded by the library's saver for `suffix` (".png", ".jpg",
// ".ppm", ".tif", ...) with its options; releases `image`. Empty on failure.
inline std::string encode(VipsImage* image, const char* suffix) {
    void* data = nullptr;
    std::size_t size = 0;
    const int failed = vips_image_write_to_buffer(image, suffix, &data, &size, nullptr);
    g_object_unref(image);
    if (failed) return {};
    std::string bytes(static_cast<const char*>(data), size);
    g_free(data);
    return bytes;
}

// CRC-32 as PNG chunks carry it.
inline std::uint32_t png_crc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline std::string big_endian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

inline std::string png_chunk(const std::string& type, const std::string& data) {
    return big_endian(static_cast<std::uint32_t>(data.size())) + type + data + big_endian(png_crc(type + data));
}

// A valid PNG header claiming an 8-bit RGB picture of width x height,
// followed by a few bytes of picture data and the end chunk: small, and a
// bomb if anything decoded it.
inline std::string png_bomb(std::uint32_t width, std::uint32_t height) {
    const std::string header = big_endian(width) + big_endian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string data("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);  // deflate of two zero bytes
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", data) +
           png_chunk("IEND", "");
}

// The JPEG with the size in its frame header replaced by width x height.
inline std::string jpeg_with_size(std::string jpeg, std::uint16_t width, std::uint16_t height) {
    const std::size_t frame = jpeg.find("\xFF\xC0");
    if (frame == std::string::npos || frame + 9 > jpeg.size()) return {};
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width);
    return jpeg;
}

}  // namespace prep_fixtures
