/*
 * Reads a netpbm header as tokens through a cursor, then checks that enough data follow: binary
 * rasters by their byte count, plain ones by stepping through the samples. Bytes after the last
 * sample needed are ignored.
 */
#include "guard/netpbm_check.h"

#include <cstdint>

namespace {

struct Cursor {
    const unsigned char* at;
    const unsigned char* end;
};

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips whitespace and comments; false at the end of the bytes.
bool skip_space(Cursor* cursor) {
    while (cursor->at < cursor->end) {
        if (*cursor->at == '#') {
            while (cursor->at < cursor->end && *cursor->at != '\n') ++cursor->at;
        } else if (is_space(*cursor->at)) {
            ++cursor->at;
        } else {
            return true;
        }
    }
    return false;
}

// The next decimal token (saturating far above any real count); false if the
// next token is not one.
bool next_number(Cursor* cursor, std::uint64_t* value) {
    constexpr std::uint64_t kSaturation = std::uint64_t{1} << 40;
    // A true from skip_space means there is a byte to read, so the tests of `*cursor->at` must
    // come after it.
    if (!skip_space(cursor) || *cursor->at < '0' || *cursor->at > '9') return false;
    std::uint64_t number = 0;
    while (cursor->at < cursor->end && *cursor->at >= '0' && *cursor->at <= '9') {
        // Past the limit, digits are still consumed but no longer added, so `number` stays below
        // 10 x 2^40 and cannot wrap.
        if (number < kSaturation) number = number * 10 + (*cursor->at - '0');
        ++cursor->at;
    }
    *value = number;
    return true;
}

}  // namespace

NetpbmVerdict netpbm_check(const void* data, std::size_t size) {
    constexpr std::uint64_t kMaxSample = 65535, kMaxByteSample = 255;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size < 2 || bytes[0] != 'P') return NETPBM_SOUND;
    if (bytes[1] == 'F' || bytes[1] == 'f') return NETPBM_FLOAT;
    if (bytes[1] < '1' || bytes[1] > '6') return NETPBM_SOUND;
    const char kind = static_cast<char>(bytes[1]);
    Cursor cursor{bytes + 2, bytes + size};
    std::uint64_t width, height, max_value = 1;
    // A bitmap's header has no maximum value: `max_value` keeps its 1 and passes the range check
    // below.
    const bool bitmap = kind == '1' || kind == '4';
    if (!next_number(&cursor, &width) || !next_number(&cursor, &height) ||
        (!bitmap && !next_number(&cursor, &max_value)))
        return NETPBM_BAD_HEADER;
    if (max_value == 0 || max_value > kMaxSample) return NETPBM_BAD_HEADER;
    const std::uint64_t channels = kind == '3' || kind == '6' ? 3 : 1;
    if (kind >= '4') {
        if (cursor.at == cursor.end || !is_space(*cursor.at)) return NETPBM_CUT_SHORT;
        const auto raster = static_cast<std::uint64_t>(cursor.end - cursor.at - 1);
        // P4 packs eight pixels to a byte and pads each row: 10 pixels take (10 + 7) / 8 = 2
        // bytes. A P6 row of 10 pixels with maximum 65535 takes 10 x 3 x 2 = 60.
        const std::uint64_t row = kind == '4' ? (width + 7) / 8
                                              : width * channels * (max_value > kMaxByteSample ? 2 : 1);
        return raster >= row * height ? NETPBM_SOUND : NETPBM_CUT_SHORT;
    }
    const std::uint64_t samples = width * height * channels;
    std::uint64_t found = 0, value;
    if (kind == '1') {
        // Digits are taken singly because samples may touch: "0110" is four samples here, while
        // next_number would read it as one.
        while (found < samples && skip_space(&cursor) && (*cursor.at == '0' || *cursor.at == '1')) {
            ++cursor.at;
            ++found;
        }
    } else {
        while (found < samples && next_number(&cursor, &value)) ++found;
    }
    return found == samples ? NETPBM_SOUND : NETPBM_CUT_SHORT;
}
