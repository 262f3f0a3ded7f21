// Saturation for a prepared picture: more or less colour, the same
// lightness.
//
// In linear light (the sRGB curve), each channel c of a pixel becomes
// Y + F (c - Y), Y its Rec. 709 luminance 0.2126 R + 0.7152 G + 0.0722 B,
// clamped to 0..1, and goes back to the nearest 8-bit sRGB value. F = 0
// gives grey, 1 leaves the picture as it is (the stage is skipped), above 1
// strengthens the colours. The curve both ways comes from tables worked out
// once to more digits than a double holds, so that every build, the web
// page's included, gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr double kSaturationMin = 0.0;
constexpr double kSaturationMax = 4.0;
constexpr double kSaturationNone = 1.0;  // the default, which changes nothing

// True for a factor in kSaturationMin..kSaturationMax (not NaN).
bool saturation_valid(double factor);

// Applies the factor to `pixels` RGB pixels of `rgb` in place; does nothing
// for kSaturationNone.
void saturation_apply(double factor, std::uint8_t* rgb, std::size_t pixels);
