// Palette tables, the square-law conversion and the scaling to palette white.
// The arithmetic is IEEE double in a fixed order, so that every result is the
// nearest integer to the exact value and no tie can occur.
#include "colour/palette.h"

const std::uint8_t kPalette[kPaletteSize][kChannels] = {
    {0, 0, 0},       {217, 218, 216}, {173, 0, 0},     {23, 200, 237},
    {213, 1, 128},   {1, 210, 97},    {37, 1, 254},    {169, 211, 0},
    {211, 52, 0},    {222, 132, 144}, {212, 113, 166}, {125, 224, 192},
    {216, 120, 219}, {121, 222, 128}, {117, 130, 235}, {226, 218, 116},
};

std::int32_t LinearPalette[kPaletteSize][kChannels];

std::int32_t to_linear(std::uint8_t value) {
    const double v = value;
    const double a = v * 257.0;
    const double b = v * a;
    const double q = b / 255.0;
    return static_cast<std::int32_t>(q + 0.5);
}

void build_linear_palette() {
    for (int i = 0; i < kPaletteSize; ++i)
        for (std::uint32_t c = 0; c < kChannels; ++c) LinearPalette[i][c] = to_linear(kPalette[i][c]);
}

void linearise_picture(const Image* picture, RowTable linear) {
    for (std::uint32_t y = 0; y < kLines; ++y) {
        const unsigned char* in = picture->rows[y];
        std::int32_t* out = linear_row(linear, y);
        for (std::uint32_t i = 0; i < kPictureWidth * kChannels; ++i) out[i] = to_linear(in[i]);
    }
}

void scale_to_white(RowTable linear) {
    for (std::uint32_t y = 0; y < kLines; ++y) {
        std::int32_t* row = linear_row(linear, y);
        for (std::uint32_t x = 0; x < kPictureWidth; ++x)
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                const double f = LinearPalette[kPaletteWhite][c] / 65535.0;
                const double p = row[kChannels * x + c] * f;
                row[kChannels * x + c] = static_cast<std::int32_t>(p + 0.5);
            }
    }
}
