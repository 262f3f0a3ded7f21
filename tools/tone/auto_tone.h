// The tone chosen from the picture itself, so that the converter's result
// looks as light as the photo.
//
// vicline scales the picture's white onto the palette's white and dithers in
// linear light, so its result keeps, block by block, about the light of the
// picture scaled to that white: a photo loses 5 to 10 L* and its dark parts go
// black. The automatic tone predicts that result cheaply (each sample in the
// converter's own square law, times the palette white's light, then the
// lightness measure of lightness.h) and takes the gentlest tone controls whose
// predicted result is as light as the photo (as the palette's white, for a
// photo lighter than that) and keeps its dark parts off black. The palette
// is the conversion's: its white decides both the light and the aim.
//
// Plain C++ over the 8-bit samples of a prepared 88 x 400 picture: no image
// library.
#pragma once

#include <cstdint>

#include "tone/lightness.h"
#include "tone/tone.h"

// What the choice found, for the figures and the tests.
struct AutoTone {
    ToneOptions tone;            // the controls chosen (gamma and contrast; the rest unchanged)
    double photo_lightness;      // the picture's own mean L*
    double target_lightness;     // what the result is asked to keep
    double predicted_lightness;  // the predicted result's mean L* with `tone`
    int predicted_dark_blocks;   // blocks the prediction puts near black (should be 0)
};

// The predicted result's blocks for the prepared picture `pixels` (400 rows
// of 88 RGB pixels) as it stands, converted to a palette whose white is
// `white` (RGB).
void predict_result(const std::uint8_t* pixels, BlockLightness* out, const std::uint8_t* white = kDefaultWhite);

// Chooses the controls for the prepared picture `pixels`, leaving it as it
// is, for a palette whose white is `white`.
AutoTone auto_tone_choose(const std::uint8_t* pixels, const std::uint8_t* white = kDefaultWhite);

// Chooses the controls and applies them to `pixels`.
AutoTone auto_tone_apply(std::uint8_t* pixels, const std::uint8_t* white = kDefaultWhite);
