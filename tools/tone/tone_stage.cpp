#include "tone/tone_stage.h"

#include <cstddef>

#include "support/display.h"
#include "tone/auto_tone.h"

ToneChoice tone_choice_unnamed(bool manual) { return manual ? TONE_NONE : TONE_AUTO; }

ToneOptions tone_stage(const ToneOptions& controls, ToneChoice choice, std::uint8_t* pixels) {
    tone_apply(controls, pixels, std::size_t{kPictureWidth} * kLines * kChannels);
    if (choice != TONE_AUTO) return controls;
    return auto_tone_apply(pixels).tone;
}
