// The lower bounds that the fast search keeps on the error of a multicolour
// pixel pair, whatever the pair's first pixel turns out to be, and on the
// error of a whole cell; the search follows a path only while these bounds
// leave it able to win. Exposed so that they can be held to the exhaustive
// minimum and to the cell kernel.
#pragma once

#include <cstdint>

#include "image/image.h"

// Gives a lower bound, over every value 0..65535 that the first pixel may
// take, on d1^2 + d2^2 in one channel of a pair that takes the palette value
// `p`, where d1 and d2 are the errors of the first and the second pixel and
// the second pixel has the value `linear2` and the error entry `entry2`.
double pair_channel_bound(std::int32_t linear2, std::int32_t entry2, std::int32_t p);

// Fills bounds[0..15] with the bound stored for each colour, for a second
// pixel with these three channel values and entries: a whole number never
// above the pair's weighted error for any first pixel.
void pair_bounds(const std::int32_t* linear2, const std::int32_t* entry2, std::int64_t* bounds);

// Gives a lower bound on the error of a cell whose pixels, in scan order,
// have the values `linear` and the error entries `entry` (as the cell
// starts, the carry from the cell before included in the first), whatever
// its code and line colours: a whole number.
std::int64_t cell_least_bound(const std::int32_t (*linear)[kChannels], const std::int32_t (*entry)[kChannels]);
