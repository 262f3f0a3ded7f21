// The display's 16 colours and 16-bit linear light.
//
// Colours are compared and errors diffused in linear light: an 8-bit value v
// becomes the integer nearest to 65535 * (v / 255)^2, a pure square law with
// no linear segment near black. The picture, and only the picture, is then
// scaled per channel so that full white lands exactly on the palette's white
// (entry 1); the palette itself stays unscaled.
//
// A palette is chosen per conversion, so nothing that follows from its
// colours is a constant: make_palette works out the linear-light table
// whenever the colours are set, and every part of the encoder reads the
// Palette record it is handed.
#pragma once

#include <cstdint>

#include "support/display.h"
#include "support/image.h"

constexpr std::int32_t kLinearMax = 65535;

// The weights of the colour distance 299 dR^2 + 587 dG^2 + 114 dB^2: the BT.601
// luma weights times 1000, so that every distance is a whole number.
constexpr double kDistanceWeights[kChannels] = {299.0, 587.0, 114.0};

// Gives the linear-light value 0..65535 of an 8-bit value. The arithmetic is
// IEEE double in a fixed order, so that every result is the nearest integer
// to the exact value and no tie can occur.
constexpr std::int32_t to_linear(std::uint8_t value) {
    const double v = value;
    const double a = v * 257.0;
    const double b = v * a;
    const double q = b / 255.0;
    return static_cast<std::int32_t>(q + 0.5);
}

// The 16 colours of a conversion, as bytes and in linear light.
struct Palette {
    std::uint8_t srgb[kPaletteSize][kChannels];
    std::int32_t linear[kPaletteSize][kChannels];
};

// The palette of the colours `srgb`, its linear table worked out.
constexpr Palette make_palette(const std::uint8_t (*srgb)[kChannels]) {
    Palette palette{};
    for (int i = 0; i < kPaletteSize; ++i)
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            palette.srgb[i][c] = srgb[i][c];
            palette.linear[i][c] = to_linear(srgb[i][c]);
        }
    return palette;
}

// The palette of kDefaultColours.
const Palette& default_palette();

// Converts the 88 x 400 RGB picture into the linear-light table.
void linearise_picture(const Image* picture, RowTable linear);

// Scales every sample so that 65535 becomes the palette white's channel value.
void scale_to_white(RowTable linear, const Palette& palette);

// Both steps: the picture as the encoder reads it.
void picture_to_linear(const Image* picture, RowTable linear, const Palette& palette);
