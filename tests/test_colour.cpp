// Tests of the colour model: the square-law conversion to linear light, the
// linear palette, the conversion of a picture and its scaling to the palette
// white. Expected values come from exact integer arithmetic, so that any
// change in the order or the precision of the double arithmetic shows.
#include <gtest/gtest.h>

#include <cstdint>

#include "colour/palette.h"
#include "support/image.h"

namespace {

// The integer nearest to num / den for non-negative values; den is odd where
// it is used, so no half can occur.
std::int64_t nearest(std::int64_t num, std::int64_t den) { return (2 * num + den) / (2 * den); }

std::int32_t* sample(RowTable linear, std::uint32_t x, std::uint32_t y) {
    return linear_row(linear, y) + kChannels * x;
}

TEST(ToLinear, EveryByteGivesTheNearestIntegerToTheSquareLaw) {
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(to_linear(static_cast<std::uint8_t>(v)), nearest(257LL * v * v, 255)) << "v = " << v;
}

TEST(ToLinear, NamedValuesHaveNoLinearSegmentNearBlack) {
    const struct {
        int v;
        std::int32_t linear;
    } cases[] = {{0, 0},     {1, 1},     {2, 4},       {3, 9},       {8, 65},      {16, 258},
                 {32, 1032}, {64, 4128}, {128, 16513}, {192, 37153}, {254, 65022}, {255, 65535}};
    for (const auto& c : cases) EXPECT_EQ(to_linear(static_cast<std::uint8_t>(c.v)), c.linear) << "v = " << c.v;
}

TEST(MakePalette, GivesTheDefaultColoursInLinearLight) {
    const std::uint8_t bytes[kPaletteSize][kChannels] = {
        {0, 0, 0},       {217, 218, 216}, {173, 0, 0},     {23, 200, 237},  {213, 1, 128},   {1, 210, 97},
        {37, 1, 254},    {169, 211, 0},   {211, 52, 0},    {222, 132, 144}, {212, 113, 166}, {125, 224, 192},
        {216, 120, 219}, {121, 222, 128}, {117, 130, 235}, {226, 218, 116}};
    const std::int32_t linear[kPaletteSize][kChannels] = {{0, 0, 0},
                                                          {47458, 47897, 47022},
                                                          {30164, 0, 0},
                                                          {533, 40314, 56610},
                                                          {45725, 1, 16513},
                                                          {1, 44446, 9483},
                                                          {1380, 1, 65022},
                                                          {28785, 44870, 0},
                                                          {44870, 2725, 0},
                                                          {49671, 17561, 20899},
                                                          {45297, 12869, 27772},
                                                          {15748, 50570, 37153},
                                                          {47022, 14513, 48337},
                                                          {14756, 49671, 16513},
                                                          {13796, 17033, 55658},
                                                          {51477, 47897, 13562}};
    for (int i = 0; i < kPaletteSize; ++i)
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            EXPECT_EQ(default_palette().srgb[i][c], bytes[i][c]) << "entry " << i << " channel " << c;
            EXPECT_EQ(default_palette().linear[i][c], linear[i][c]) << "entry " << i << " channel " << c;
        }
}

// The linear table and its input picture, released at the end of each test.
class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        picture = image_create(kPictureWidth, kLines, PIXEL_RGB);
        linear = linear_image_create();
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(linear, nullptr);
    }
    void TearDown() override {
        image_destroy(picture);
        rows_destroy(linear);
    }
    Image* picture = nullptr;
    RowTable linear = nullptr;
};

TEST_F(PictureTest, LinearisePictureConvertsEverySampleInPlace) {
    // A byte that differs with column, line and channel, so that a sample
    // read from the wrong place shows.
    auto byte = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
        return static_cast<std::uint8_t>((x * 7 + y * 13 + c * 101) % 256);
    };
    for (std::uint32_t y = 0; y < kLines; ++y)
        for (std::uint32_t x = 0; x < kPictureWidth; ++x)
            for (std::uint32_t c = 0; c < kChannels; ++c) picture->rows[y][kChannels * x + c] = byte(x, y, c);
    linearise_picture(picture, linear);
    for (std::uint32_t y = 0; y < kLines; ++y)
        for (std::uint32_t x = 0; x < kPictureWidth; ++x)
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                const std::int64_t v = byte(x, y, c);
                ASSERT_EQ(sample(linear, x, y)[c], nearest(257 * v * v, 255))
                    << "x " << x << " y " << y << " channel " << c;
            }
}

TEST_F(PictureTest, ScaleToWhiteGivesTheNearestIntegerForEverySample) {
    // Each channel of pixel n holds sample base + n; two passes reach 0..65535.
    constexpr std::uint32_t kPixels = kPictureWidth * kLines;
    const std::int64_t white[kChannels] = {47458, 47897, 47022};
    for (std::uint32_t base = 0; base <= 65535; base += kPixels) {
        for (std::uint32_t n = 0; n < kPixels; ++n)
            for (std::uint32_t c = 0; c < kChannels; ++c)
                sample(linear, n % kPictureWidth, n / kPictureWidth)[c] = static_cast<std::int32_t>((base + n) % 65536);
        scale_to_white(linear, default_palette());
        for (std::uint32_t n = 0; n < kPixels; ++n) {
            const std::int64_t s = (base + n) % 65536;
            for (std::uint32_t c = 0; c < kChannels; ++c)
                ASSERT_EQ(sample(linear, n % kPictureWidth, n / kPictureWidth)[c], nearest(s * white[c], 65535))
                    << "sample " << s << " channel " << c;
        }
    }
}

TEST_F(PictureTest, NamedPixelsLandWhereExpectedAfterScaling) {
    const struct {
        std::uint8_t in[kChannels];
        std::int32_t out[kChannels];
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {47458, 47897, 47022}},  // exactly the palette white
        {{128, 128, 128}, {11958, 12069, 11848}},
        {{217, 218, 216}, {34367, 35006, 33739}},  // palette white's bytes stay below it
        {{1, 1, 1}, {1, 1, 1}},
        {{2, 2, 2}, {3, 3, 3}},
        {{3, 3, 3}, {7, 7, 6}},
        {{255, 0, 0}, {47458, 0, 0}},
    };
    constexpr int kCases = sizeof cases / sizeof cases[0];
    // The cases are spread over the picture, the rest filled with a byte
    // pattern that scaling must not disturb them with.
    for (std::uint32_t y = 0; y < kLines; ++y)
        for (std::uint32_t i = 0; i < kPictureWidth * kChannels; ++i)
            picture->rows[y][i] = static_cast<std::uint8_t>(i + y);
    auto place = [](int k, std::uint32_t* x, std::uint32_t* y) {
        *x = static_cast<std::uint32_t>(k * 11 + 3) % kPictureWidth;
        *y = static_cast<std::uint32_t>(k * 53 + 17) % kLines;
    };
    for (int k = 0; k < kCases; ++k) {
        std::uint32_t x, y;
        place(k, &x, &y);
        for (std::uint32_t c = 0; c < kChannels; ++c) picture->rows[y][kChannels * x + c] = cases[k].in[c];
    }
    linearise_picture(picture, linear);
    scale_to_white(linear, default_palette());
    for (int k = 0; k < kCases; ++k) {
        std::uint32_t x, y;
        place(k, &x, &y);
        for (std::uint32_t c = 0; c < kChannels; ++c)
            EXPECT_EQ(sample(linear, x, y)[c], cases[k].out[c]) << "case " << k << " channel " << c;
    }
    // The palette itself is not scaled.
    EXPECT_EQ(default_palette().linear[2][0], 30164);
    EXPECT_EQ(default_palette().linear[kPaletteWhite][0], 47458);
}

}  // namespace
