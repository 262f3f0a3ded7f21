// The canvas size of a WebP from its first chunk, for each of the three
// kinds: lossy (VP8), lossless (VP8L), and extended (VP8X: alpha beside
// lossy data, or metadata); and nothing for other bytes.
#include <gtest/gtest.h>

#include <string>

#include "vips/vips_start.h"
#include "guard/webp_header.h"
#include "prep_fixtures.h"

namespace {

using namespace prep_fixtures;

const bool kStarted = vips_start("test_webp_header");

std::string webp(int width, int height, int bands, const char* options) {
    return encode(draw(width, height, bands, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                       [bands](int x, int y, double* s) {
                           s[0] = x % 256;
                           s[1] = y % 256;
                           s[2] = 40;
                           if (bands == 4) s[3] = (x + y) % 256;
                       }),
                  options);
}

TEST(WebpHeader, GivesTheCanvasSizeOfEachKind) {
    ASSERT_TRUE(kStarted);
    struct Case {
        const char* what;
        std::string bytes;
        bool found;
        std::uint32_t width, height;
    };
    const std::string lossy = webp(301, 77, 3, ".webp[Q=50,strip]");
    // The simple formats, as other writers make them: the first chunk's
    // header alone is what is read.
    const std::string simple_lossy =
        webp_of_chunk("VP8 ", std::string("\x30\x01\x00\x9D\x01\x2A", 6) + little_endian16(301 | 0xC000) +
                                  little_endian16(77) + std::string(10, '\0'));
    const std::string simple_lossless = webp_lossless_with_size(webp(16, 16, 3, ".webp[lossless]"), 1000, 3);
    const Case cases[] = {
        {"lossy", lossy, true, 301, 77},
        {"lossy, simple (VP8), the scale bits set", simple_lossy, true, 301, 77},
        {"lossless, simple (VP8L)", simple_lossless, true, 1000, 3},
        {"lossless, extended", webp(40, 30, 3, ".webp[lossless]"), true, 40, 30},
        {"lossy with alpha", webp(65, 129, 4, ".webp[Q=50]"), true, 65, 129},
        {"lossless with alpha", webp(16383, 2, 4, ".webp[lossless]"), true, 16383, 2},
        {"cut in its first chunk", lossy.substr(0, 24), false, 0, 0},
        {"a PNG", encode(draw(4, 4, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(1, 2, 3)), ".png"), false, 0,
         0},
        {"RIFF but not WebP", "RIFF\x10\x00\x00\x00WAVEfmt " + std::string(20, '\0'), false, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        std::uint32_t width = 0, height = 0;
        EXPECT_EQ(webp_canvas_size(c.bytes.data(), c.bytes.size(), &width, &height), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(width, c.width) << c.what;
            EXPECT_EQ(height, c.height) << c.what;
        }
    }
}

}  // namespace
