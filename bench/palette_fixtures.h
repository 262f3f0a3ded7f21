// What the palette fixtures' maker (make_palette_fixtures.cpp) and the tests
// that read them share: the size of the band, how a band becomes the
// encoder's input, and the layout of the stored data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "colour/palette.h"
#include "encoder/records.h"
#include "support/image.h"
#include "output/data_files.h"

// Lines of each fixture picture, and the line of the 88 x 400 pictures the
// bands start at: the middle of the picture, where both have detail.
constexpr std::uint32_t kFixtureLines = 24;
constexpr std::uint32_t kFixtureFirstLine = 192;

// The band in linear light, scaled to `palette`'s white, as lines
// 0 .. kFixtureLines - 1 of the encoder's table; the rest is black.
inline void fill_fixture_picture(const Image* band, RowTable linear, const Palette& palette) {
    for (std::uint32_t y = 0; y < kLines; ++y) {
        std::int32_t* row = linear_row(linear, y);
        for (std::uint32_t i = 0; i < kPictureWidth * kChannels; ++i)
            row[i] = y < kFixtureLines ? to_linear(band->rows[y][i]) : 0;
    }
    scale_to_white(linear, palette);
}

// The bitmap, cell, aux and screen blocks of the band's lines, one after
// another.
inline std::string fixture_data(const LineRecord* records) {
    vicline_data data;
    pack_data(records, &data);
    std::string out;
    out.append(reinterpret_cast<const char*>(data.bitmap), std::size_t{kCells} * kFixtureLines);
    out.append(reinterpret_cast<const char*>(data.cells), std::size_t{kCells} * kFixtureLines);
    out.append(reinterpret_cast<const char*>(data.aux), kFixtureLines);
    out.append(reinterpret_cast<const char*>(data.screen), kFixtureLines);
    return out;
}
