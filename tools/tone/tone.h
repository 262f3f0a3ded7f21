// Tone controls for a prepared picture.
//
// The converter maps input white onto the palette's white and dithers in
// linear light, so photos come out darker than they look; these controls let
// the user lift them first. They act on the 8-bit sRGB samples, each sample
// v (0..1) going through, in order:
//
//   normalize   v = (v - lo) / (hi - lo), lo and hi the 0.5 % and 99.5 %
//               points of all the picture's samples (skipped if hi <= lo)
//   contrast    v = (v - 0.5) * contrast + 0.5
//   brightness  v = v + brightness
//               clamp to 0..1
//   gamma       v = v ^ (1 / gamma)  (above 1 lightens the mid-tones)
//
// and back to 0..255 by rounding. The defaults leave every sample unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

struct ToneOptions {
    double gamma;       // kGammaMin..kGammaMax; 1 changes nothing
    double brightness;  // -1..1, in units of the full range; 0 changes nothing
    double contrast;    // 0..kContrastMax; 1 changes nothing
    bool normalize;
};

constexpr double kGammaMin = 0.1;
constexpr double kGammaMax = 10.0;
constexpr double kContrastMax = 10.0;

// The controls that change nothing.
ToneOptions tone_default_options();

// True if every value is in its range (and none is NaN).
bool tone_options_valid(const ToneOptions& options);

// Applies the controls to `count` samples in place (every sample of the
// picture, so that normalize sees its whole range); does nothing for the
// defaults.
void tone_apply(const ToneOptions& options, std::uint8_t* samples, std::size_t count);
