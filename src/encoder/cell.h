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
// linear light by the rules of dither.h, at the picture's strength, each pixel taking the nearest
// candidate by the weighted distance 299 dR^2 + 587 dG^2 + 114 dB^2. The
// kernel works on its own ten-entry copies of both error rows (columns
// x - 1 .. x + 8).
#pragma once

#include "encoder/records.h"

// A trial only measures; a commit also diffuses the error into the rows.
enum EncodeMode : int { ENCODE_TRIAL, ENCODE_COMMIT };

// Dithers the cell whose first column is `x` (a multiple of 8) on rows.line,
// scanning in `direction` (+1 or -1), and gives its total error. Writes the
// cell's bitmap byte into the line's record and its eight preview pixels in
// both modes; a commit also adds the diffused error into entries x .. x + 9 of
// both rows, which a trial leaves untouched. Cannot fail.
double encode_cell(const PictureBuffers& picture, const LineRows& rows, int x, int direction, EncodeMode mode,
                   LineColours colours, int cell_code);
