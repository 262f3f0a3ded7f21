// The decoding's memory estimate from a picture's header: the file, the
// decoder's copies of the whole picture by format and mode, and the chain
// after it by the part used at the decoded scale; figures worked by hand.
#include <gtest/gtest.h>

#include "guard/decode_budget.h"

namespace {

TEST(DecodeBudget, EstimateAddsTheFileTheDecodersCopiesAndTheChain) {
    struct Case {
        const char* what;
        std::size_t file_bytes;
        DecodeCost cost;
        DecodeShape shape;
        std::uint64_t bytes;
    };
    // 1000 x 500 RGB bytes: a frame of 1.5 MB; 16 cached rows of 3000 bytes;
    // the chain 14000 per column and 400 per row of the part used.
    const Case cases[] = {
        {"sequential JPEG: the chain alone",
         10000,
         kJpegCost,
         {1000, 500, 3, 1, false, false, 1, 1000, 500},
         10000 + 16 * 3000 + 14000 * 1000 + 400 * 500},
        {"progressive JPEG: two copies more",
         10000,
         kJpegCost,
         {1000, 500, 3, 1, true, false, 1, 1000, 500},
         10000 + 2 * 1500000 + 16 * 3000 + 14000 * 1000 + 400 * 500},
        {"decoded at half scale: the chain halves, the copies do not",
         10000,
         kJpegCost,
         {1000, 500, 3, 1, true, false, 2, 1000, 500},
         10000 + 2 * 1500000 + 16 * 1500 + 14000 * 500 + 400 * 250},
        {"an odd size at a reduced scale is rounded up",
         0,
         kJpegCost,
         {1001, 501, 3, 1, false, false, 2, 1001, 501},
         16 * 501 * 3 + 14000 * 501 + 400 * 251},
        {"a crop: the chain by the part used",
         0,
         kPngCost,
         {1000, 500, 3, 1, false, false, 1, 100, 50},
         16 * 3000 + 14000 * 100 + 400 * 50},
        {"interlaced 16-bit PNG: one copy of two-byte samples",
         0,
         kPngCost,
         {1000, 500, 3, 2, true, false, 1, 1000, 500},
         3000000 + 16 * 6000 + 14000 * 1000 + 400 * 500},
        {"floating-point TIFF: held once more to be looked through",
         0,
         kTiffCost,
         {100, 100, 1, 4, false, true, 1, 100, 100},
         60000 + 16 * 400 + 14000 * 100 + 400 * 100},
        {"GIF: a frame and a half",
         0,
         kGifCost,
         {1000, 500, 4, 1, false, false, 1, 1000, 500},
         3000000 + 16 * 4000 + 14000 * 1000 + 400 * 500},
        {"PAM: read in place",
         7,
         kPamCost,
         {1000, 500, 3, 1, false, false, 1, 1000, 500},
         7 + 16 * 3000 + 14000 * 1000 + 400 * 500},
    };
    for (const Case& c : cases) EXPECT_EQ(memory_estimate(c.file_bytes, c.cost, c.shape), c.bytes) << c.what;
}

// A WebP known from its first chunk alone: three bands of its canvas, three
// and a half times, and the cached rows; the bench's 10000 x 10000 bomb is
// "at least 1051 MB".
TEST(DecodeBudget, WebpLeastEstimateIsThreeBandsOfTheCanvasAndNothingOfTheChain) {
    EXPECT_EQ(webp_least_estimate(30, 10000, 10000), 30u + 1050000000u + 16u * 30000u);
    EXPECT_EQ(webp_least_estimate(30, 10000, 10000),
              memory_estimate(30, kWebpCost, DecodeShape{10000, 10000, 3, 1, false, false, 1, 0, 0}));
    EXPECT_GT(webp_least_estimate(30, 3000, 3000), 0u);
    EXPECT_LT(webp_least_estimate(30, 3000, 3000), kDefaultMaxMemory);
}

}  // namespace
