/*
 * Runs the steps in place on one buffer, so the automatic tone measures the picture as the
 * saturation and the controls left it.
 */
#include "tone/tone_stage.h"

#include <cstddef>

#include "support/display.h"
#include "tone/auto_tone.h"
#include "tone/saturation.h"

ToneChoice tone_choice_unnamed(bool manual) { return manual ? TONE_NONE : TONE_AUTO; }

ToneOptions tone_stage(const ToneOptions& controls, ToneChoice choice, double saturation, const std::uint8_t* white,
                       std::uint8_t* pixels) {
    constexpr std::size_t kPixels = std::size_t{kPictureWidth} * kLines;
    saturation_apply(saturation, pixels, kPixels);
    // Counted in samples, three to a pixel, where saturation_apply counts pixels.
    tone_apply(controls, pixels, kPixels * kChannels);
    if (choice != TONE_AUTO) return controls;
    return auto_tone_apply(pixels, white).tone;
}
