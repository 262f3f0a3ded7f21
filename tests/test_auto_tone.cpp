// The automatic tone: the predicted result against values worked by hand,
// and the choice on pictures that need each of its moves (gamma for a dark
// mid-grey, dark parts kept off black, contrast for a pale flat picture,
// black left black).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour/palette.h"
#include "tone/auto_tone.h"

namespace {

constexpr std::size_t kSamples = std::size_t{kPictureWidth} * kLines * kChannels;

using Samples = std::vector<std::uint8_t>;

Samples flat(std::uint8_t value) { return Samples(kSamples, value); }

// The rows from `first` to `last` (inclusive) set to `value`.
void set_rows(Samples* picture, std::uint32_t first, std::uint32_t last, std::uint8_t value) {
    for (std::size_t i = std::size_t{first} * kPictureWidth * kChannels;
         i < std::size_t{last + 1} * kPictureWidth * kChannels; ++i)
        (*picture)[i] = value;
}

double predicted_mean(const Samples& picture) {
    BlockLightness blocks;
    predict_result(picture.data(), &blocks);
    return mean_lightness(blocks);
}

double measured_mean(const Samples& picture) {
    BlockLightness blocks;
    measure_prepared(picture.data(), &blocks);
    return mean_lightness(blocks);
}

// The prediction is the converter's square law on each sample, scaled to the
// palette's white: white predicts the palette white's L* (86.92), black 0,
// and sample v the palette white's Y times (v / 255)^2.
TEST(AutoTone, PredictionScalesTheSquareLawToThePalettesWhite) {
    const double white_y = relative_luminance(kDefaultColours[kPaletteWhite]);
    struct Case {
        std::uint8_t value;
        double lightness;
    };
    const Case cases[] = {
        {255, cie_lightness(white_y)},
        {0, 0.0},
        {128, cie_lightness(white_y * (128.0 / 255) * (128.0 / 255))},  // L* 49.3 where the photo's is 53.6
        {20, cie_lightness(white_y * (20.0 / 255) * (20.0 / 255))},     // on L*'s straight segment
    };
    for (const Case& c : cases) EXPECT_NEAR(predicted_mean(flat(c.value)), c.lightness, 1e-9) << int(c.value);
    EXPECT_NEAR(predicted_mean(flat(255)), 86.92, 0.005);
}

// A mid-grey picture predicts 4.3 L* darker than it is: the tone lifts it by
// gamma alone, to a prediction no darker than its own lightness and no more
// than 4.2 above it, and the reported prediction is that of the picture the
// tone makes.
TEST(AutoTone, LiftsAMidGreyByGammaToItsOwnLightness) {
    Samples picture = flat(128);
    const AutoTone chosen = auto_tone_choose(picture.data());
    EXPECT_NEAR(chosen.photo_lightness, measured_mean(picture), 1e-12);
    EXPECT_DOUBLE_EQ(chosen.target_lightness, chosen.photo_lightness);
    EXPECT_GT(chosen.tone.gamma, 1.0);
    EXPECT_DOUBLE_EQ(chosen.tone.contrast, 1.0);
    EXPECT_EQ(chosen.predicted_dark_blocks, 0);
    EXPECT_GE(chosen.predicted_lightness, chosen.target_lightness + 1.0);
    EXPECT_LE(chosen.predicted_lightness, chosen.target_lightness + 4.2);
    EXPECT_EQ(picture, flat(128)) << "choosing leaves the picture alone";
    // The gentlest that does it: one step of gamma less falls short.
    Samples gentler = flat(128);
    ToneOptions one_step_less = chosen.tone;
    one_step_less.gamma -= 0.05;
    tone_apply(one_step_less, gentler.data(), gentler.size());
    EXPECT_LT(predicted_mean(gentler), chosen.target_lightness + 1.0);

    const AutoTone applied = auto_tone_apply(picture.data());
    EXPECT_DOUBLE_EQ(applied.tone.gamma, chosen.tone.gamma);
    EXPECT_NEAR(predicted_mean(picture), chosen.predicted_lightness, 1e-9);
    Samples by_hand = flat(128);
    tone_apply(chosen.tone, by_hand.data(), by_hand.size());
    EXPECT_EQ(picture, by_hand);
}

// A white picture with one row of blocks of dark grey (sRGB 55, L* 23.0):
// the mean is reached without any tone, but the band would be predicted
// below the dark floor; the tone lifts it above.
TEST(AutoTone, KeepsDarkPartsOffBlack) {
    Samples picture = flat(255);
    set_rows(&picture, 0, kBlockSide - 1, 55);
    BlockLightness before;
    predict_result(picture.data(), &before);
    EXPECT_LT(before.block[0][0], 25.0);
    EXPECT_GE(mean_lightness(before), palette_white_lightness() - 4.0) << "the mean needs no lift";

    const AutoTone chosen = auto_tone_apply(picture.data());
    EXPECT_GT(chosen.tone.gamma, 1.0);
    EXPECT_EQ(chosen.predicted_dark_blocks, 0);
    BlockLightness after;
    predict_result(picture.data(), &after);
    EXPECT_GE(after.block[0][0], 25.0);
}

// A pale picture, rows of blocks of sRGB 250 and 180 in turn (L* 85.5): even
// gamma 3 leaves its prediction 4 L* short of it, so contrast is raised too.
TEST(AutoTone, RaisesContrastWhenGammaAloneFallsShort) {
    Samples picture = flat(250);
    for (std::uint32_t y = kBlockSide; y < kLines; y += 2 * kBlockSide) set_rows(&picture, y, y + kBlockSide - 1, 180);
    const AutoTone chosen = auto_tone_choose(picture.data());
    EXPECT_NEAR(chosen.target_lightness, chosen.photo_lightness, 1e-12);
    EXPECT_GT(chosen.tone.contrast, 1.0);
    EXPECT_EQ(chosen.predicted_dark_blocks, 0);
    EXPECT_GE(chosen.predicted_lightness, chosen.target_lightness - 3.0);
    EXPECT_LE(chosen.predicted_lightness, chosen.target_lightness + 1.5);
}

// The block at the top left corner set to `value`.
void set_corner_block(Samples* picture, std::uint8_t value) {
    for (std::uint32_t y = 0; y < kBlockSide; ++y)
        for (std::size_t i = 0; i < std::size_t{kBlockSide} * kChannels; ++i)
            (*picture)[std::size_t{y} * kPictureWidth * kChannels + i] = value;
}

// The gamma each picture needs, at the steps of 0.05 the choice takes:
// the gentlest of those whose prediction lands between the aim and the most
// allowed, or the one nearest the aim where none does.
TEST(AutoTone, ChoosesTheGentlestGammaThatLandsBetweenTheAimAndTheMostAllowed) {
    struct Case {
        const char* what;
        Samples picture;
        double gamma;
    };
    Case cases[] = {
        // Every step from 1.25 up lands, none with a dark block: the lowest.
        {"flat grey 128", flat(128), 1.25},
        // Lighter than the palette's white, so the aim is held below that
        // white; the mean needs no lift, the block must come off the floor,
        // and a photo at white may be predicted as light as white itself.
        {"white, one block of 55", flat(255), 1.15},
        // The same with a block too dark in the photo (L* 16) to be kept
        // off black: nothing needs lifting, and no gamma lands nearer.
        {"white, one block of 40", flat(255), 1.0},
        // A fifth of the picture far below the rest: only the last step
        // comes near the aim.
        {"white, 80 rows of 40", flat(255), 3.0},
    };
    set_corner_block(&cases[1].picture, 55);
    set_corner_block(&cases[2].picture, 40);
    set_rows(&cases[3].picture, 0, 79, 40);
    for (const Case& c : cases) {
        const AutoTone chosen = auto_tone_choose(c.picture.data());
        EXPECT_NEAR(chosen.tone.gamma, c.gamma, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(chosen.tone.contrast, 1.0) << c.what;
    }
}

// Black stays black: no tone lifts a sample of 0, and none is needed.
TEST(AutoTone, LeavesBlackBlack) {
    Samples picture = flat(0);
    const AutoTone chosen = auto_tone_apply(picture.data());
    EXPECT_EQ(picture, flat(0));
    EXPECT_DOUBLE_EQ(chosen.photo_lightness, 0.0);
    EXPECT_EQ(chosen.predicted_dark_blocks, 0);
}

}  // namespace
