/*
 * Steps through the top-level boxes by their declared sizes alone, without looking at the types.
 * The walk succeeds when it lands exactly on the end of the bytes or meets a box of size 0, so
 * empty input passes too.
 */
#include "prep/heif_check.h"

#include <cstdint>

namespace {

constexpr std::size_t kSizeBytes = 4;
constexpr std::size_t kTypeBytes = 4;
constexpr std::size_t kLargeSizeBytes = 8;
constexpr std::uint64_t kLargeSizeFollows = 1;
constexpr std::uint64_t kToTheEnd = 0;

std::uint64_t big_endian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

bool heif_boxes_complete(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t left = size - at;
        if (left < kSizeBytes + kTypeBytes) return false;
        std::uint64_t box = big_endian(bytes + at, kSizeBytes);
        std::uint64_t header = kSizeBytes + kTypeBytes;
        if (box == kToTheEnd) return true;
        if (box == kLargeSizeFollows) {
            if (left < header + kLargeSizeBytes) return false;
            box = big_endian(bytes + at + header, kLargeSizeBytes);
            header += kLargeSizeBytes;
        }
        // Comparing with what is left, not adding to the offset, keeps a huge 64-bit size from
        // wrapping. The lower bound, 8 or 16, makes every turn advance.
        if (box < header || box > left) return false;
        at += static_cast<std::size_t>(box);
    }
    return true;
}
