// The scans of a JPEG counted from its markers: each start of scan once,
// wherever its entropy-coded data hold bytes that look like markers (stuffed
// bytes, restarts) or fill bytes precede a marker, and no further than the
// cap asks.
#include <gtest/gtest.h>

#include <string>

#include "guard/jpeg_scans.h"
#include "vips/vips_start.h"
#include "prep_fixtures.h"

namespace {

using namespace prep_fixtures;

const bool kStarted = vips_start("test_jpeg_scans");

// The start-of-scan markers in a JPEG the library wrote: in its entropy data
// every 0xFF byte is stuffed (0xFF 0x00) or a restart, so each 0xFF 0xDA is
// one.
std::uint32_t marker_pairs(const std::string& jpeg) {
    std::uint32_t count = 0;
    for (std::size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) ++count;
    return count;
}

std::string textured_jpeg(const char* options) {
    return encode(draw(96, 80, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                       [](int x, int y, double* s) {
                           s[0] = (x * 37 + y * 11) % 256;  // busy, so that 0xFF bytes are stuffed in the data
                           s[1] = (x * y) % 256;
                           s[2] = 255;
                       }),
                  options);
}

TEST(JpegScans, CountsEachStartOfScan) {
    ASSERT_TRUE(kStarted);
    const std::string baseline = textured_jpeg(".jpg[Q=95]");
    const std::string progressive = textured_jpeg(".jpg[interlace,Q=95]");
    const std::string restarts = textured_jpeg(".jpg[interlace,Q=95,restart-interval=1]");
    ASSERT_GT(marker_pairs(progressive), 1u);
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t most, scans;
    };
    const Case cases[] = {
        {"baseline", baseline, 100, 1},
        {"progressive", progressive, 100, marker_pairs(progressive)},
        {"progressive with restarts", restarts, 100, marker_pairs(restarts)},
        {"with 30 scans more", many_scans(progressive, 30), 100, marker_pairs(progressive) + 30},
        {"many more than the cap, counted to one above it", many_scans(progressive, 500), 100, 101},
        {"fill bytes before a marker", std::string("\xFF\xD8\xFF\xFF\xFF\xDA\x00\x02\x01\xFF\xD9", 11), 100, 1},
        {"not a JPEG", "GIF89a", 100, 0},
        {"a marker's length beyond the end", std::string("\xFF\xD8\xFF\xDA\x40\x00", 6), 100, 0},
        {"cut in a scan's data", progressive.substr(0, progressive.rfind("\xFF\xDA") + 20), 100,
         marker_pairs(progressive)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        EXPECT_EQ(jpeg_scan_count(c.bytes.data(), c.bytes.size(), c.most), c.scans) << c.what;
    }
}

}  // namespace
