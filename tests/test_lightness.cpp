// The lightness measure of the tone figures: the sRGB curve and L* on known
// colours, the block mean taken in linear light over the right 4 x 4 pixels,
// the picture's mean over the converted columns only, and which blocks count
// as crushed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoder/records.h"
#include "support/image.h"
#include "tone/lightness.h"

namespace {

// L* to two decimals is all the figures show.
constexpr double kTolerance = 0.005;

// A picture of one colour, its rows freed with it.
struct Picture {
    Image* image;
    Picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
            PixelKind kind = PIXEL_RGB)
        : image(image_create(width, height, kind)) {
        const std::size_t bytes = pixel_bytes(kind);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t pixel[kChannels] = {r, g, b};
                std::memcpy(image->rows[y] + x * bytes, pixel, bytes < kChannels ? bytes : kChannels);
            }
    }
    ~Picture() { image_destroy(image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    void set(std::uint32_t x, std::uint32_t y, std::uint8_t value) {
        std::memset(image->rows[y] + x * kChannels, value, kChannels);
    }
};

BlockLightness measured(const Picture& picture) {
    BlockLightness blocks{};
    EXPECT_EQ(measure_blocks(picture.image, &blocks), LIGHTNESS_OK);
    return blocks;
}

// Whole pictures of one colour: every block, and so the mean, has the
// colour's L*. The primaries' values are the usual sRGB ones (D65 white).
TEST(Lightness, KnownColoursHaveTheirLightness) {
    struct Case {
        const char* what;
        std::uint8_t r, g, b;
        double lightness;
    };
    const Case cases[] = {
        {"black", 0, 0, 0, 0.0},
        {"white", 255, 255, 255, 100.0},
        {"mid grey", 119, 119, 119, 50.03},
        {"the palette's white", 217, 218, 216, 86.92},
        {"red", 255, 0, 0, 53.23},
        {"green", 0, 255, 0, 87.74},
        {"blue", 0, 0, 255, 32.30},
        {"a grey on the sRGB curve's straight segment", 10, 10, 10, 2.74},
    };
    for (const Case& c : cases) {
        const Picture picture(kPictureWidth, kLines, c.r, c.g, c.b);
        const BlockLightness blocks = measured(picture);
        EXPECT_NEAR(blocks.block[0][0], c.lightness, kTolerance) << c.what;
        EXPECT_NEAR(blocks.block[kBlocksDown - 1][kBlocksAcross - 1], c.lightness, kTolerance) << c.what;
        EXPECT_NEAR(mean_lightness(blocks), c.lightness, kTolerance) << c.what;
    }
}

// Both curves change formula at a knee: the sRGB one at 0.04045 (sample 10
// lies below it, 11 above), L* at (6/29)^3 = 0.008856.
TEST(Lightness, CurvesTakeTheRightSegmentEachSideOfTheirKnee) {
    EXPECT_DOUBLE_EQ(srgb_to_linear(10), 10.0 / 255.0 / 12.92);
    EXPECT_NEAR(srgb_to_linear(11), 0.0033465, 1e-7);
    EXPECT_NEAR(cie_lightness(0.008), 7.2264, 1e-4);  // 24389 / 27 x 0.008
    EXPECT_NEAR(cie_lightness(0.009), 8.1289, 1e-4);  // 116 x cbrt(0.009) - 16
    EXPECT_NEAR(cie_lightness(216.0 / 24389.0), 8.0, 1e-9);
}

// A block of black and white dither pixels, half and half, is the light of
// a grey of Y 0.5 (L* 76.07): not the mean of the pixels' L* (50) nor the L*
// of their mean sRGB value (53.4).
TEST(Lightness, BlockMeanIsTakenInLinearLight) {
    Picture picture(kPictureWidth, kLines, 0, 0, 0);
    for (std::uint32_t y = 0; y < kBlockSide; ++y)
        for (std::uint32_t x = 0; x < kBlockSide; ++x)
            if ((x + y) % 2 == 0) picture.set(x, y, 255);
    EXPECT_NEAR(measured(picture).block[0][0], 76.07, kTolerance);
}

// One white pixel lights exactly the block that holds it, by a sixteenth of
// white's Y (L* 30.03): blocks are 4 x 4, counted across then down.
TEST(Lightness, APixelFallsInTheBlockThatHoldsIt) {
    struct Case {
        std::uint32_t x, y;
    };
    const Case cases[] = {{0, 0}, {3, 3}, {4, 0}, {0, 4}, {15, 30}, {87, 399}, {86, 2}};
    for (const Case& c : cases) {
        Picture picture(kPictureWidth, kLines, 0, 0, 0);
        picture.set(c.x, c.y, 255);
        const BlockLightness blocks = measured(picture);
        for (std::uint32_t by = 0; by < kBlocksDown; ++by)
            for (std::uint32_t bx = 0; bx < kBlocksAcross; ++bx) {
                const bool holds = bx == c.x / kBlockSide && by == c.y / kBlockSide;
                ASSERT_NEAR(blocks.block[by][bx], holds ? 30.03 : 0.0, kTolerance)
                    << "pixel " << c.x << "," << c.y << ", block " << bx << "," << by;
            }
    }
}

// The mean is over blocks: the left half white and the right half black
// gives 50. A preview's swatches, columns 88 on, are no part of it.
TEST(Lightness, MeanCoversTheConvertedColumnsOnly) {
    Picture halves(kPictureWidth, kLines, 0, 0, 0);
    for (std::uint32_t y = 0; y < kLines; ++y)
        for (std::uint32_t x = 0; x < kPictureWidth / 2; ++x) halves.set(x, y, 255);
    EXPECT_NEAR(mean_lightness(measured(halves)), 50.0, kTolerance);

    Picture preview(kPreviewWidth, kLines, 0, 0, 0);
    for (std::uint32_t y = 0; y < kLines; ++y)
        for (std::uint32_t x = kPictureWidth; x < kPreviewWidth; ++x) preview.set(x, y, 255);
    EXPECT_NEAR(mean_lightness(measured(preview)), 0.0, kTolerance);
}

// A block is crushed where the result is below L* 10 and the photo at least
// L* 20 there; each case sets one block, the others stay unremarkable.
TEST(Lightness, CrushedBlocksAreThoseThatWentBlackFromVisible) {
    struct Case {
        const char* what;
        double photo, result;
        int crushed;
    };
    const Case cases[] = {
        {"visible to black", 60.0, 0.0, 1},
        {"just visible to just under black's limit", 20.0, 9.99, 1},
        {"already near black in the photo", 19.99, 0.0, 0},
        {"darker but not black", 60.0, 10.0, 0},
        {"black in both", 0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        BlockLightness photo{}, result{};
        for (auto& row : photo.block)
            for (double& lightness : row) lightness = 50.0;
        result = photo;
        photo.block[kBlocksDown - 1][3] = c.photo;
        result.block[kBlocksDown - 1][3] = c.result;
        EXPECT_EQ(crushed_blocks(photo, result), c.crushed) << c.what;
    }
    BlockLightness light{}, black{};
    for (auto& row : light.block)
        for (double& lightness : row) lightness = 50.0;
    EXPECT_EQ(crushed_blocks(light, black), static_cast<int>(kBlocksDown * kBlocksAcross)) << "every block";
}

// A result is asked to keep the photo's lightness, but no more than the
// palette's white (217, 218, 216) has: L* 86.92.
TEST(Lightness, TargetIsThePhotosLightnessUpToThePalettesWhite) {
    EXPECT_NEAR(palette_white_lightness(), 86.92, kTolerance);
    EXPECT_DOUBLE_EQ(target_lightness(40.0), 40.0);
    EXPECT_DOUBLE_EQ(target_lightness(86.0), 86.0);
    EXPECT_DOUBLE_EQ(target_lightness(95.0), palette_white_lightness());
}

// A prepared picture held as one run of samples is measured as the same
// picture held row by row: every block alike, on a picture whose blocks all
// differ.
TEST(Lightness, PreparedSamplesMeasureAsThePicture) {
    Picture picture(kPictureWidth, kLines, 0, 0, 0);
    std::vector<std::uint8_t> samples(std::size_t{kPictureWidth} * kLines * kChannels);
    for (std::uint32_t y = 0; y < kLines; ++y)
        for (std::uint32_t x = 0; x < kPictureWidth; ++x)
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                const auto value = static_cast<std::uint8_t>((x * 7 + y * 3 + c * 50) % 256);
                picture.image->rows[y][x * kChannels + c] = value;
                samples[(std::size_t{y} * kPictureWidth + x) * kChannels + c] = value;
            }
    const BlockLightness rows = measured(picture);
    BlockLightness run;
    measure_prepared(samples.data(), &run);
    for (std::uint32_t by = 0; by < kBlocksDown; ++by)
        for (std::uint32_t bx = 0; bx < kBlocksAcross; ++bx)
            ASSERT_DOUBLE_EQ(run.block[by][bx], rows.block[by][bx]) << bx << "," << by;
}

// What cannot be measured is refused with its reason.
TEST(Lightness, PicturesThatCannotBeMeasuredAreRefused) {
    BlockLightness blocks;
    EXPECT_EQ(measure_blocks(nullptr, &blocks), LIGHTNESS_NO_PICTURE);
    const Picture grey(kPictureWidth, kLines, 0, 0, 0, PIXEL_GREY);
    EXPECT_EQ(measure_blocks(grey.image, &blocks), LIGHTNESS_NOT_RGB);
    const Picture narrow(kPictureWidth - 1, kLines, 0, 0, 0);
    EXPECT_EQ(measure_blocks(narrow.image, &blocks), LIGHTNESS_TOO_SMALL);
    const Picture short_one(kPictureWidth, kLines - 1, 0, 0, 0);
    EXPECT_EQ(measure_blocks(short_one.image, &blocks), LIGHTNESS_TOO_SMALL);
    EXPECT_STRNE(lightness_error_text(LIGHTNESS_TOO_SMALL), lightness_error_text(LIGHTNESS_NOT_RGB));
}

}  // namespace
