// Saturation on 8-bit pixels: 1 leaves every byte alone, 0 gives the grey of
// the pixel's luminance, other factors move each channel from the luminance
// in linear light and clamp; greys stay as they are at any factor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tone/saturation.h"

namespace {

TEST(Saturation, OneLeavesEveryByteAlone) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> picture(3 * 4096);
    for (auto& byte : picture) byte = static_cast<std::uint8_t>(random());
    const std::vector<std::uint8_t> before = picture;
    saturation_apply(kSaturationNone, picture.data(), picture.size() / 3);
    EXPECT_EQ(picture, before);
}

// Expected values worked out with 60-digit arithmetic from the sRGB curve.
TEST(Saturation, EachFactorMovesTheChannelsFromTheLuminanceInLinearLight) {
    const struct {
        std::uint8_t in[3];
        double factor;
        std::uint8_t out[3];
    } cases[] = {
        {{255, 0, 0}, 0.0, {127, 127, 127}},  // red's luminance, 0.2126, as grey
        {{200, 100, 50}, 0.0, {128, 128, 128}}, {{200, 100, 50}, 0.5, {169, 115, 99}},
        {{200, 100, 50}, 2.0, {248, 55, 0}},                                           // blue clamps at black
        {{30, 140, 220}, 1.5, {0, 142, 250}},   {{30, 140, 220}, 4.0, {0, 154, 255}},  // both ends clamp
        {{255, 255, 0}, 3.0, {255, 255, 0}},    {{90, 90, 91}, 4.0, {90, 90, 94}},
        {{12, 200, 12}, 0.25, {151, 180, 151}},
    };
    for (const auto& c : cases) {
        std::uint8_t pixel[3] = {c.in[0], c.in[1], c.in[2]};
        saturation_apply(c.factor, pixel, 1);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(pixel[ch], c.out[ch])
                << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]} << " x " << c.factor << " channel " << ch;
    }
}

TEST(Saturation, EveryGreyStaysItselfAtEveryFactor) {
    for (const double factor : {0.0, 0.3, 2.0, 4.0}) {
        std::vector<std::uint8_t> greys(3 * 256);
        for (int v = 0; v < 256; ++v) greys[3 * v] = greys[3 * v + 1] = greys[3 * v + 2] = static_cast<std::uint8_t>(v);
        const std::vector<std::uint8_t> before = greys;
        saturation_apply(factor, greys.data(), 256);
        EXPECT_EQ(greys, before) << factor;
    }
}

TEST(Saturation, TheRangeIsZeroToFour) {
    for (const double good : {0.0, 1.0, 2.5, 4.0}) EXPECT_TRUE(saturation_valid(good)) << good;
    for (const double bad : {-0.001, 4.001, std::nan("")}) EXPECT_FALSE(saturation_valid(bad)) << bad;
}

}  // namespace
