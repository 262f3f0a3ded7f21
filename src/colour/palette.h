// The display's 16 colours and 16-bit linear light.
//
// Colours are compared and errors diffused in linear light: an 8-bit value v
// becomes the integer nearest to 65535 * (v / 255)^2, a pure square law with
// no linear segment near black. The picture, and only the picture, is then
// scaled per channel so that full white lands exactly on the palette's white
// (entry 1); the palette itself stays unscaled.
#pragma once

#include <cstdint>

#include "image/image.h"

constexpr int kPaletteSize = 16;
constexpr int kPaletteWhite = 1;  // the entry the picture's white is scaled to
constexpr std::int32_t kLinearMax = 65535;

// The weights of the colour distance 299 dR^2 + 587 dG^2 + 114 dB^2: the BT.601
// luma weights times 1000, so that every distance is a whole number.
constexpr double kDistanceWeights[kChannels] = {299.0, 587.0, 114.0};

// The display colours as red, green, blue bytes, indexed by colour number.
extern const std::uint8_t kPalette[kPaletteSize][kChannels];

// The same colours in linear light; filled by build_linear_palette.
extern std::int32_t LinearPalette[kPaletteSize][kChannels];

// Gives the linear-light value 0..65535 of an 8-bit value.
std::int32_t to_linear(std::uint8_t value);

// Fills LinearPalette from kPalette.
void build_linear_palette();

// Converts the 88 x 400 RGB picture into the linear-light table.
void linearise_picture(const Image* picture, RowTable linear);

// Scales every sample so that 65535 becomes the palette white's channel value.
void scale_to_white(RowTable linear);
