#include "tone/auto_tone.h"

#include <cmath>
#include <cstddef>

#include "support/display.h"
#include "support/image.h"

namespace {

constexpr double kMaxSample = kSampleLevels - 1;
constexpr std::size_t kSamples = std::size_t{kPictureWidth} * kLines * kChannels;

// The tones tried: gamma from 1 up in steps, and for a photo that gamma
// alone cannot bring near the palette's white (a pale, flat one), contrast
// from 1 up as well. Raising gamma lifts the mid-tones and the shadows most,
// so the lowest gamma that does the job is taken; contrast, which clips the
// ends, only when it is needed.
constexpr double kGammaStep = 0.05;
constexpr double kGammaLimit = 3.0;
constexpr double kContrastStep = 0.05;
constexpr double kContrastLimit = 1.5;

// The prediction runs about 0.3 to 1.2 L* lighter than the converter's
// result on photos (the palette's middle colours hold less light than the
// square law gives them, and the dither loses some near black), so the tone
// aims this far above the target; a tone whose prediction lies more than
// kAimAbove + kRoomAbove above the target is too light.
constexpr double kAimAbove = 1.0;
constexpr double kRoomAbove = 3.2;

// The most a result can be asked for: the palette white's L* less this. Only
// a picture that is nearly all palette white comes nearer, and pushing a pale
// photo there clips all its detail.
constexpr double kBelowWhite = 3.5;

// A block the prediction puts below this, where the photo's block is at
// least kVisibleFrom, counts as dark: it may come out black. Such blocks are
// lost in the dither next to brighter ones far above kCrushedBelow; on the
// photo set of bench/photos, blocks predicted at up to L* 24.7 came out
// below 10, none predicted above 25.
constexpr double kDarkFloor = 25.5;

// The light each 8-bit level of each channel gives the result: the
// converter's square law, scaled to the palette white's channel, weighted as
// the luminance weights it. The palette white's light is taken from the
// sRGB curve, as the measure reads the result.
ChannelLight result_light(const std::uint8_t* palette_white) {
    ChannelLight light{};
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        std::uint8_t white[kChannels] = {0, 0, 0};
        white[c] = palette_white[c];
        const double white_light = relative_luminance(white);
        for (int level = 0; level < kSampleLevels; ++level) {
            const double v = level / kMaxSample;
            light.y[c][level] = white_light * v * v;
        }
    }
    return light;
}

// The result predicted for `pixels` once each level goes through
// `tone_table`.
void predict_through(const std::uint8_t* pixels, const ChannelLight& light, const std::uint8_t* tone_table,
                     BlockLightness* out) {
    ChannelLight toned;
    for (std::uint32_t c = 0; c < kChannels; ++c)
        for (int level = 0; level < kSampleLevels; ++level) toned.y[c][level] = light.y[c][tone_table[level]];
    measure_prepared_light(pixels, toned, out);
}

// What `tone` makes of each level (the controls act on each sample alone,
// with normalize off).
void level_table(const ToneOptions& tone, std::uint8_t* table) {
    for (int level = 0; level < kSampleLevels; ++level) table[level] = static_cast<std::uint8_t>(level);
    tone_apply(tone, table, kSampleLevels);
}

struct Trial {
    ToneOptions tone;
    double lightness;
    int dark;
};

Trial try_tone(const std::uint8_t* pixels, const ChannelLight& light, const BlockLightness& photo,
               const ToneOptions& tone) {
    std::uint8_t table[kSampleLevels];
    level_table(tone, table);
    BlockLightness predicted;
    predict_through(pixels, light, table, &predicted);
    return Trial{tone, mean_lightness(predicted), blocks_below(photo, predicted, kDarkFloor)};
}

}  // namespace

void predict_result(const std::uint8_t* pixels, BlockLightness* out, const std::uint8_t* white) {
    std::uint8_t table[kSampleLevels];
    level_table(tone_default_options(), table);
    predict_through(pixels, result_light(white), table, out);
}

AutoTone auto_tone_choose(const std::uint8_t* pixels, const std::uint8_t* white) {
    const ChannelLight light = result_light(white);
    BlockLightness photo;
    measure_prepared(pixels, &photo);
    const double photo_lightness = mean_lightness(photo);
    const double target = target_lightness(photo_lightness, white);
    const double aim = std::fmin(target + kAimAbove, palette_white_lightness(white) - kBelowWhite);
    // A photo at the palette's white may come out as light as that white.
    const double most = std::fmax(aim + kRoomAbove, target + kAimAbove);

    // Of the tones whose prediction lands between `aim` and `most`, the one
    // with the fewest dark blocks, the lowest gamma among equals; contrast is
    // raised only while no gamma lands there. Failing all, the tone that came
    // nearest to the aim.
    const int gamma_steps = static_cast<int>(std::lround((kGammaLimit - 1.0) / kGammaStep));
    const int contrast_steps = static_cast<int>(std::lround((kContrastLimit - 1.0) / kContrastStep));
    Trial nearest{tone_default_options(), 0.0, 0};
    double nearest_miss = INFINITY;
    for (int ci = 0; ci <= contrast_steps; ++ci) {
        Trial best{tone_default_options(), 0.0, 0};
        bool found = false;
        for (int gi = 0; gi <= gamma_steps; ++gi) {
            ToneOptions tone = tone_default_options();
            tone.gamma = 1.0 + gi * kGammaStep;
            tone.contrast = 1.0 + ci * kContrastStep;
            const Trial trial = try_tone(pixels, light, photo, tone);
            if (trial.lightness > most) break;  // gamma only lightens from here
            if (trial.lightness >= aim) {
                if (!found || trial.dark < best.dark) best = trial;
                found = true;
            }
            const double miss = std::fabs(trial.lightness - aim);
            if (miss < nearest_miss) {
                nearest = trial;
                nearest_miss = miss;
            }
        }
        if (found) return AutoTone{best.tone, photo_lightness, target, best.lightness, best.dark};
    }
    return AutoTone{nearest.tone, photo_lightness, target, nearest.lightness, nearest.dark};
}

AutoTone auto_tone_apply(std::uint8_t* pixels, const std::uint8_t* white) {
    const AutoTone chosen = auto_tone_choose(pixels, white);
    tone_apply(chosen.tone, pixels, kSamples);
    return chosen;
}
