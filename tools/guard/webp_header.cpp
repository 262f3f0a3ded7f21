/*
 * Tells the canvas size from the fixed start of a WebP: it checks the container's tags, then picks
 * the layout of the size fields by the first chunk's type. The outputs are written only when the
 * result is true.
 */
#include "guard/webp_header.h"

#include <cstring>

namespace {

constexpr std::size_t kChunkData = 20;  // "RIFF", size, "WEBP", chunk type, chunk size
constexpr unsigned char kLosslessSignature = 0x2F;
constexpr unsigned char kStartCode[] = {0x9D, 0x01, 0x2A};
constexpr std::uint32_t kFourteenBits = 0x3FFF;

std::uint32_t little_endian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    // Goes from the last byte down so that the first ends up lowest: 2C 01 gives 0x012C, which is
    // 300.
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

bool webp_canvas_size(const void* data, std::size_t size, std::uint32_t* width, std::uint32_t* height) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The 10 bytes beyond the chunk header reach the end of the furthest field read below, the
    // height of a VP8X or VP8 chunk.
    if (size < kChunkData + 10 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WEBP", 4) != 0)
        return false;
    const unsigned char* chunk = bytes + 12;
    const unsigned char* at = bytes + kChunkData;
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        *width = little_endian(at + 4, 3) + 1;
        *height = little_endian(at + 7, 3) + 1;
        return true;
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0 && at[0] == kLosslessSignature) {
        const std::uint32_t bits = little_endian(at + 1, 4);
        *width = (bits & kFourteenBits) + 1;
        *height = (bits >> 14 & kFourteenBits) + 1;
        return true;
    }
    if (std::memcmp(chunk, "VP8 ", 4) == 0 && std::memcmp(at + 3, kStartCode, sizeof kStartCode) == 0) {
        *width = little_endian(at + 6, 2) & kFourteenBits;
        *height = little_endian(at + 8, 2) & kFourteenBits;
        return true;
    }
    return false;
}
