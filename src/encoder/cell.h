// The cell dithering kernel: one 8-pixel cell, one cell code, one set of line
// colours.
//
// A cell code's bit 3 chooses a hires cell (each pixel background or the cell
// colour, one bit each) or a multicolour cell (pixel pairs of one of four
// colours, two bits each); bits 2..0 are the cell colour. The four candidate
// colours, in the order that wins ties, are background, cell colour, border,
// auxiliary; a multicolour pair stores its candidate number with the two bits
// exchanged (00, 10, 01, 11). The leftmost pixel is bit 7 in either scan
// direction.
//
// Inside the cell the pixels are dithered with serpentine Floyd-Steinberg in
// linear light: a pixel reads its error entry as floor((entry + 8) / 16),
// clamps to 0..65535, takes the nearest candidate by the weighted distance
// 299 dR^2 + 587 dG^2 + 114 dB^2, and diffuses 7, 1, 5 and 3 sixteenths of its
// error ahead, below ahead, below and below behind. The kernel works on its
// own ten-entry copies of both error rows (columns x - 1 .. x + 8).
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "encoder/records.h"
#include "image/image.h"

// The weighted squared distance of a colour difference.
inline double colour_distance(std::int32_t dr, std::int32_t dg, std::int32_t db) {
    return kDistanceWeights[0] * (static_cast<double>(dr) * dr) +
           kDistanceWeights[1] * (static_cast<double>(dg) * dg) + kDistanceWeights[2] * (static_cast<double>(db) * db);
}

// A pixel's value with its rounded diffused error applied and clamped.
inline std::int32_t adjusted_value(std::int32_t linear, std::int32_t entry) {
    const std::int32_t v = linear + ((entry + 8) >> 4);
    return v < 0 ? 0 : (v > kLinearMax ? kLinearMax : v);
}

// Dithers the cell whose first column is `x` (a multiple of 8) on `line`,
// scanning in `direction` (+1 or -1), and gives its total error. Writes the
// cell's bitmap byte into the line's record and its eight preview pixels in
// both modes; in commit mode (trial false) also adds the diffused error into
// entries x .. x + 9 of both rows, which a trial leaves untouched. Cannot fail.
double encode_cell(Image* preview, int line, LineRecord* records, RowTable linear, int x, int direction,
                   ErrorRow* current, ErrorRow* next, bool trial, LineColours colours, int cell_code);
