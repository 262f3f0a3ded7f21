// The scan order of the encoder: lines alternate direction (even lines right
// to left, odd lines left to right), and within a line the cells, and within
// a cell the pixels, are visited in the line's direction.
//
// Everything here has internal linkage, so each file that uses it, the AVX2
// build of the search among them, compiles a copy of its own: no copy built
// for one instruction set can ever stand in for another's at link time.
#pragma once

#include "encoder/records.h"

namespace {

// Gives the scan direction of a line: +1 (left to right) for odd lines.
inline int line_direction(int line) { return (line & 1) ? 1 : -1; }

// Gives the place, counted from the left, of the `step`-th of `count` things
// visited in `direction`.
inline int place_at_step(int direction, int step, int count) { return direction > 0 ? step : count - 1 - step; }

// Gives the cell, counted from the left, that `line` visits at scan step `step`.
inline int cell_at_step(int line, int step) { return place_at_step(line_direction(line), step, kCells); }

// Gives the pixel of a cell, counted from its left, that a scan in
// `direction` visits at step `visit`.
inline int pixel_at_visit(int direction, int visit) { return place_at_step(direction, visit, kCellWidth); }

}  // namespace
