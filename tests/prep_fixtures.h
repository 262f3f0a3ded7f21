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

// The JPEG with the size in its frame header (baseline or progressive)
// replaced by width x height.
inline std::string jpeg_with_size(std::string jpeg, std::uint16_t width, std::uint16_t height) {
    const std::size_t baseline = jpeg.find("\xFF\xC0");
    const std::size_t frame = baseline != std::string::npos ? baseline : jpeg.find("\xFF\xC2");
    if (frame == std::string::npos || frame + 9 > jpeg.size()) return {};
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width);
    return jpeg;
}

inline std::string little_endian16(unsigned value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string little_endian32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// A simple-format WebP of the one chunk given (type, data).
inline std::string webp_of_chunk(const std::string& type, const std::string& data) {
    const std::string chunk = type + little_endian32(static_cast<std::uint32_t>(data.size())) + data +
                              (data.size() % 2 ? std::string(1, '\0') : "");
    return "RIFF" + little_endian32(static_cast<std::uint32_t>(4 + chunk.size())) + "WEBP" + chunk;
}

// The lossless WebP's image data alone, as a simple-format file, with the
// size in its header replaced by width x height (at most 16384 each).
inline std::string webp_lossless_with_size(const std::string& webp, std::uint32_t width, std::uint32_t height) {
    const std::size_t chunk = webp.find("VP8L");
    if (chunk == std::string::npos || chunk + 13 > webp.size()) return {};
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<std::uint8_t>(webp[chunk + 4 + i]);
    std::string data = webp.substr(chunk + 8, length);
    if (data.size() < 5) return {};
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<std::uint8_t>(data[1 + i]);
    bits = (bits & ~0x0FFFFFFFu) | ((height - 1) & 0x3FFF) << 14 | ((width - 1) & 0x3FFF);
    data.replace(1, 4, little_endian32(bits));
    return webp_of_chunk("VP8L", data);
}

// A GIF of one width x height frame holding a single pixel of data (35 bytes
// for any size): the decoder fills in the rest.
inline std::string gif_bomb(unsigned width, unsigned height) {
    std::string gif = "GIF89a" + little_endian16(width) + little_endian16(height) + std::string("\x80\x00\x00", 3);
    gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);  // two palette entries
    gif += "," + little_endian16(0) + little_endian16(0) + little_endian16(width) + little_endian16(height) +
           std::string("\x00", 1);
    gif += std::string("\x02\x02\x44\x01\x00", 5);  // LZW: clear, one pixel, end
    return gif + ";";
}

// The JPEG with its last scan given `copies` more times: each scan is one
// more pass of a progressive decoder over the whole picture.
inline std::string many_scans(const std::string& jpeg, int copies) {
    const std::size_t last = jpeg.rfind("\xFF\xDA");
    const std::size_t end = jpeg.rfind("\xFF\xD9");
    if (last == std::string::npos || end == std::string::npos || end < last) return {};
    const std::string scan = jpeg.substr(last, end - last);
    std::string out = jpeg.substr(0, end);
    for (int i = 0; i < copies; ++i) out += scan;
    return out + "\xFF\xD9";
}

// The bytes with `count` bytes from `at` on flipped in some of their bits.
inline std::string flipped(std::string bytes, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x24);
    return bytes;
}

// A little-endian TIFF with one more entry in its first directory, a tag no
// reader knows (65000, one SHORT), the directory rewritten at the end.
inline std::string tiff_with_unknown_tag(const std::string& tiff) {
    auto u16 = [&](std::size_t at) {
        return unsigned(std::uint8_t(tiff[at])) | unsigned(std::uint8_t(tiff[at + 1])) << 8;
    };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    auto put32 = [](std::uint32_t v) { return little_endian16(v & 0xFFFF) + little_endian16(v >> 16); };
    if (tiff.size() < 8 || tiff.compare(0, 2, "II") != 0) return {};
    const std::size_t directory = u32(4);
    if (directory + 2 > tiff.size()) return {};
    const unsigned entries = u16(directory);
    std::vector<std::string> fields;
    for (unsigned i = 0; i < entries; ++i) fields.push_back(tiff.substr(directory + 2 + 12 * i, 12));
    fields.push_back(little_endian16(65000) + little_endian16(3) + put32(1) + put32(7));
    const std::string next = tiff.substr(directory + 2 + 12 * entries, 4);
    std::string out = tiff;
    if (out.size() % 2) out += '\0';
    const std::size_t at = out.size();
    out += little_endian16(entries + 1);
    for (const std::string& field : fields) out += field;  // the new tag is the largest: still in order
    out += next;
    return out.replace(4, 4, put32(static_cast<std::uint32_t>(at)));
}

// The PNG with a text chunk after its header chunk, whose checksum is wrong.
inline std::string png_with_bad_text_checksum(const std::string& png) {
    constexpr std::size_t kAfterHeader = 8 + 25;  // signature, IHDR chunk
    std::string chunk = png_chunk("tEXt", std::string("Comment\0hello", 13));
    chunk.back() = static_cast<char>(chunk.back() ^ 1);
    return png.substr(0, kAfterHeader) + chunk + png.substr(kAfterHeader);
}

}  // namespace prep_fixtures
