/*
 * Reads a PAM header line by line, then wraps the raster behind it as a vips image. The header
 * reader records where the raster starts, and the image builder needs that offset and the sizes,
 * so the header must have been read successfully first. The builder chains byte swapping, scaling
 * and tagging, running the first two only where the samples need them.
 */
#include "prep/pam.h"

#include <cstring>

namespace {

constexpr char kMagic[] = "P7\n";
constexpr std::size_t kMagicBytes = sizeof kMagic - 1;
constexpr std::uint32_t kMaxByteSample = 255;
constexpr std::uint32_t kMaxWordSample = 65535;
constexpr std::uint32_t kMaxDepth = 4;
constexpr std::uint32_t kGreyAlphaDepth = 2;

// The bytes not read yet, from `at` up to but not including `end`; next_line moves `at` past each
// line feed.
struct Cursor {
    const char* at;
    const char* end;
};

// The next line without its line feed; false at the end of the bytes.
bool next_line(Cursor* cursor, const char** line, std::size_t* length) {
    const void* feed = std::memchr(cursor->at, '\n', static_cast<std::size_t>(cursor->end - cursor->at));
    if (!feed) return false;
    *line = cursor->at;
    *length = static_cast<std::size_t>(static_cast<const char*>(feed) - cursor->at);
    cursor->at = static_cast<const char*>(feed) + 1;
    return true;
}

// A blank or the line's end must follow the keyword, so "WIDTHS 5" is not taken for WIDTH. Testing
// the length first keeps the comparison inside the line.
bool keyword_is(const char* line, std::size_t length, const char* keyword) {
    const std::size_t n = std::strlen(keyword);
    return length >= n && std::memcmp(line, keyword, n) == 0 && (length == n || line[n] == ' ' || line[n] == '\t');
}

// The decimal number after the keyword, 1..limit; false for anything else.
bool number_after(const char* line, std::size_t length, std::size_t skip, std::uint32_t limit, std::uint32_t* value) {
    std::size_t i = skip;
    while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::uint64_t number = 0;
    const std::size_t first = i;
    for (; i < length && line[i] >= '0' && line[i] <= '9'; ++i) {
        number = number * 10 + static_cast<std::uint64_t>(line[i] - '0');
        // Checked after each digit, so the 64-bit number stays near ten times the 32-bit limit at
        // most and cannot wrap, however many digits follow.
        if (number > limit) return false;
    }
    while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Refuses a missing number, trailing text as in "12x", and 0, which pam_read_header uses to
    // mean a field not seen.
    if (i == first || i != length || number == 0) return false;
    *value = static_cast<std::uint32_t>(number);
    return true;
}

}  // namespace

bool pam_has_magic(const void* data, std::size_t size) {
    return size >= kMagicBytes && std::memcmp(data, kMagic, kMagicBytes) == 0;
}

bool pam_read_header(const void* data, std::size_t size, PamHeader* header) {
    if (!pam_has_magic(data, size)) return false;
    const char* start = static_cast<const char*>(data);
    Cursor cursor{start + kMagicBytes, start + size};
    // Filled apart from the caller's header, which stays untouched on failure. A repeated keyword
    // replaces the earlier value.
    PamHeader found{};
    const char* line;
    std::size_t length;
    while (next_line(&cursor, &line, &length)) {
        if (length == 0 || line[0] == '#') continue;
        bool ok = true;
        if (keyword_is(line, length, "ENDHDR")) {
            // The length test refuses anything after the keyword, even a blank.
            if (length != 6 || !found.width || !found.height || !found.depth || !found.max_value) return false;
            // The cursor already stands past the line feed of ENDHDR, so this is the first raster
            // byte.
            found.raster_offset = static_cast<std::size_t>(cursor.at - start);
            *header = found;
            return true;
        } else if (keyword_is(line, length, "WIDTH")) {
            ok = number_after(line, length, 5, UINT32_MAX, &found.width);
        } else if (keyword_is(line, length, "HEIGHT")) {
            ok = number_after(line, length, 6, UINT32_MAX, &found.height);
        } else if (keyword_is(line, length, "DEPTH")) {
            ok = number_after(line, length, 5, kMaxDepth, &found.depth);
        } else if (keyword_is(line, length, "MAXVAL")) {
            ok = number_after(line, length, 6, kMaxWordSample, &found.max_value);
        } else if (!keyword_is(line, length, "TUPLTYPE")) {
            ok = false;
        }
        if (!ok) return false;
    }
    return false;
}

unsigned pam_sample_bytes(const PamHeader& header) { return header.max_value > kMaxByteSample ? 2 : 1; }

VipsImage* pam_image(const void* data, std::size_t size, const PamHeader& header, VipsObject* scope) {
    const unsigned sample_bytes = pam_sample_bytes(header);
    const bool words = sample_bytes == 2;
    const std::uint64_t raster = std::uint64_t{header.width} * header.height * header.depth * sample_bytes;
    // The offset is compared first so that the subtraction cannot wrap. Bytes beyond the raster
    // are accepted and ignored.
    if (header.raster_offset > size || size - header.raster_offset < raster) return nullptr;
    const VipsBandFormat format = words ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    // Each step puts its result in its own slot, which `scope` releases, so the early returns need
    // no cleanup.
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(scope, 5));
    t[0] = vips_image_new_from_memory(static_cast<const char*>(data) + header.raster_offset, raster,
                                      static_cast<int>(header.width), static_cast<int>(header.height),
                                      static_cast<int>(header.depth), format);
    if (!t[0]) return nullptr;
    VipsImage* image = t[0];
    // The raster has the high byte first while vips works in the machine's order, so little-endian
    // machines swap, and do so before any arithmetic on the samples.
    if (words && vips_amiMSBfirst() == 0) {
        if (vips_byteswap(image, &t[1], nullptr)) return nullptr;
        image = t[1];
    }
    const std::uint32_t full = words ? kMaxWordSample : kMaxByteSample;
    if (header.max_value != full) {
        // For a maximum of 15 the factor is 255 / 15 = 17, so 5 becomes 85 and 15 becomes 255. The
        // scaling yields floating point, hence the cast back.
        if (vips_linear1(image, &t[2], static_cast<double>(full) / header.max_value, 0.0, nullptr) ||
            vips_cast(t[2], &t[3], format, nullptr))
            return nullptr;
        image = t[3];
    }
    const bool grey = header.depth <= kGreyAlphaDepth;
    const VipsInterpretation type = grey ? (words ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                         : (words ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    // Sets only the tag and leaves the samples alone; it tells later conversions whether the bands
    // are grey or RGB, with a further band as alpha.
    if (vips_copy(image, &t[4], "interpretation", type, nullptr)) return nullptr;
    return t[4];
}
