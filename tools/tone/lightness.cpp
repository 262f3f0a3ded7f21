/*
 * Every block measure here funnels through measure_rows, which takes a way to find a row and a
 * table of light per channel and level, so pictures with row pointers and packed buffers share one
 * summation. Light is added up linearly per block and becomes L* only once, from the block's mean.
 * The sRGB table is built on first use and then shared, while a caller with another light curve
 * passes its own. The comparisons at the end work on finished grids of blocks and need no pixels.
 */
#include "tone/lightness.h"

#include <algorithm>
#include <cmath>

#include "support/display.h"
#include "exact/exact_math.h"

namespace {

constexpr double kMaxSample = 255.0;

// Rec. 709 primaries, the ones sRGB uses.
constexpr double kLuminanceWeights[kChannels] = {0.2126, 0.7152, 0.0722};

// CIE L*: a cube root above (6/29)^3, a straight line of slope (29/3)^3
// below it, so that the two meet with the same slope.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;
constexpr double kLabScale = 116.0;
constexpr double kLabOffset = 16.0;

constexpr double kPixelsPerBlock = kBlockSide * kBlockSide;

// The blocks of the 88 x 400 pixels whose rows `row_at(y)` gives, each
// pixel's Y summed from its channels' shares in `light` in the order the
// channels come, as relative_luminance sums them.
template <typename Rows>
void measure_rows(Rows row_at, const ChannelLight& light, BlockLightness* out) {
    // Must start at zero, since each block gathers its 16 pixels over four separate rows.
    double sum[kBlocksDown][kBlocksAcross] = {};
    for (std::uint32_t y = 0; y < kLines; ++y) {
        const std::uint8_t* row = row_at(y);
        for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
            const std::uint8_t* pixel = row + x * kChannels;
            double luminance = 0.0;
            for (std::uint32_t c = 0; c < kChannels; ++c) luminance += light.y[c][pixel[c]];
            // Integer division finds the block: the last pixel, x 87 and y 399, falls in column 21
            // of row 99.
            sum[y / kBlockSide][x / kBlockSide] += luminance;
        }
    }
    for (std::uint32_t by = 0; by < kBlocksDown; ++by)
        for (std::uint32_t bx = 0; bx < kBlocksAcross; ++bx)
            out->block[by][bx] = cie_lightness(sum[by][bx] / kPixelsPerBlock);
}

ChannelLight make_srgb_channel_light() {
    ChannelLight light{};
    for (std::uint32_t c = 0; c < kChannels; ++c)
        for (int level = 0; level < kSampleLevels; ++level)
            light.y[c][level] = kLuminanceWeights[c] * srgb_to_linear(static_cast<std::uint8_t>(level));
    return light;
}

}  // namespace

const char* lightness_error_text(LightnessError error) {
    switch (error) {
        case LIGHTNESS_OK: return "no error";
        case LIGHTNESS_NO_PICTURE: return "no picture";
        case LIGHTNESS_NOT_RGB: return "not an RGB picture";
        case LIGHTNESS_TOO_SMALL: return "smaller than 88 x 400";
    }
    // Reached only by a value outside the enumerators, as each case returns.
    return "unknown error";
}

double srgb_to_linear(std::uint8_t sample) { return exact_srgb_to_linear(sample / kMaxSample); }

double relative_luminance(const std::uint8_t* pixel) {
    double y = 0.0;
    for (std::uint32_t c = 0; c < kChannels; ++c) y += kLuminanceWeights[c] * srgb_to_linear(pixel[c]);
    return y;
}

double cie_lightness(double luminance) {
    // Both branches give 8 at the join: 24389/27 * 216/24389 = 216/27, and 116 * 6/29 - 16 = 24 -
    // 16. Black needs the straight line, which gives 0 where the cube root formula would give -16.
    if (luminance <= kLabEpsilon) return kLabKappa * luminance;
    return kLabScale * exact_cbrt(luminance) - kLabOffset;
}

LightnessError measure_blocks(const Image* picture, BlockLightness* out) {
    // Null is tested first because the later checks read the picture. On an error `out` is left as
    // it was.
    if (!picture) return LIGHTNESS_NO_PICTURE;
    if (picture->kind != PIXEL_RGB) return LIGHTNESS_NOT_RGB;
    if (picture->width < kPictureWidth || picture->height < kLines) return LIGHTNESS_TOO_SMALL;
    measure_rows([picture](std::uint32_t y) -> const std::uint8_t* { return picture->rows[y]; }, srgb_channel_light(),
                 out);
    return LIGHTNESS_OK;
}

void measure_prepared(const std::uint8_t* pixels, BlockLightness* out) {
    measure_prepared_light(pixels, srgb_channel_light(), out);
}

const ChannelLight& srgb_channel_light() {
    // Built once, by the first caller, and kept until the program ends, so the reference may be
    // held.
    static const ChannelLight light = make_srgb_channel_light();
    return light;
}

void measure_prepared_light(const std::uint8_t* pixels, const ChannelLight& light, BlockLightness* out) {
    // Rows lie 88 * 3 = 264 bytes apart, so row 399 starts at byte 105336.
    measure_rows([pixels](std::uint32_t y) { return pixels + std::size_t{y} * kPictureWidth * kChannels; }, light, out);
}

double mean_lightness(const BlockLightness& blocks) {
    double sum = 0.0;
    for (const auto& row : blocks.block)
        for (const double lightness : row) sum += lightness;
    return sum / (kBlocksDown * kBlocksAcross);
}

double palette_white_lightness(const std::uint8_t* white) { return cie_lightness(relative_luminance(white)); }

double target_lightness(double photo_lightness, const std::uint8_t* white) {
    // With a palette white of L* 90, a photo at 95 gets the target 90 and one at 60 keeps 60.
    return std::min(photo_lightness, palette_white_lightness(white));
}

int crushed_blocks(const BlockLightness& photo, const BlockLightness& result) {
    return blocks_below(photo, result, kCrushedBelow);
}

int blocks_below(const BlockLightness& photo, const BlockLightness& result, double floor) {
    int below = 0;
    for (std::uint32_t by = 0; by < kBlocksDown; ++by)
        for (std::uint32_t bx = 0; bx < kBlocksAcross; ++bx)
            if (result.block[by][bx] < floor && photo.block[by][bx] >= kVisibleFrom) ++below;
    return below;
}
