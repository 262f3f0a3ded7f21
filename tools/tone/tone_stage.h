// The tone stage of a prepared picture, as vicline-prep, vicline-photo and
// the page run it: the saturation (saturation.h), the controls (tone.h),
// then, where the choice asks for it, the automatic tone chosen on what they
// made (auto_tone.h), aimed at the white of the palette converted to.
#pragma once

#include <cstdint>

#include "tone/tone.h"

// Whether the automatic tone follows the controls.
enum ToneChoice : int {
    TONE_NONE,  // the controls alone
    TONE_AUTO,  // the controls, then the automatic tone
};

// The choice when none is named: a control set by hand turns the automatic
// tone off, and leaving every control alone keeps it.
ToneChoice tone_choice_unnamed(bool manual);

// Runs the stage on a prepared picture (kLines rows of kPictureWidth RGB
// pixels) in place, for a palette whose white is `white` (RGB). Gives the
// tone that was used in the end: the automatic tone's choice, or the
// controls themselves for TONE_NONE. The controls and the saturation must be
// valid (tone_options_valid, saturation_valid).
ToneOptions tone_stage(const ToneOptions& controls, ToneChoice choice, double saturation, const std::uint8_t* white,
                       std::uint8_t* pixels);
