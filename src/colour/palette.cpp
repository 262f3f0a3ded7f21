// The square-law conversion of a palette and of a picture, and the picture's
// scaling to palette white. The arithmetic is IEEE double in a fixed order, so
// that every result is the nearest integer to the exact value and no tie can
// occur.
#include "colour/palette.h"

namespace {

// Made by the compiler, so that it is there before any thread asks for it.
constexpr Palette kDefaultPalette = make_palette(kDefaultColours);

}  // namespace

const Palette& default_palette() { return kDefaultPalette; }

void linearise_picture(const Image* picture, RowTable linear) {
    for (std::uint32_t y = 0; y < kLines; ++y) {
        const unsigned char* in = picture->rows[y];
        std::int32_t* out = linear_row(linear, y);
        for (std::uint32_t i = 0; i < kPictureWidth * kChannels; ++i) out[i] = to_linear(in[i]);
    }
}

void scale_to_white(RowTable linear, const Palette& palette) {
    for (std::uint32_t y = 0; y < kLines; ++y) {
        std::int32_t* row = linear_row(linear, y);
        for (std::uint32_t x = 0; x < kPictureWidth; ++x)
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                const double f = palette.linear[kPaletteWhite][c] / static_cast<double>(kLinearMax);
                const double p = row[kChannels * x + c] * f;
                row[kChannels * x + c] = static_cast<std::int32_t>(p + 0.5);
            }
    }
}

void picture_to_linear(const Image* picture, RowTable linear, const Palette& palette) {
    linearise_picture(picture, linear);
    scale_to_white(linear, palette);
}
