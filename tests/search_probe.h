// Test access to the inner steps of the fast search kernel: its bounds, which
// the tests hold to the exhaustive least error and to the cell kernel, and
// the switch that bounds every line candidate by candidate. Only the tests
// link it (search_probe.cpp); the programs reach the kernel through
// fast_search.h alone.
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "encoder/fast_search.h"
#include "encoder/records.h"
#include "support/image.h"

namespace search_probe {

// The share of the error of the pixel before a pair that the pair's chain
// term counts (fast_search_chain_bounds.h explains the chain bounds).
extern const double kPreviousShare;

// Gives a lower bound, over every value 0..65535 that the first pixel may
// take, on d1^2 + d2^2 in one channel of a pair that takes the palette value
// `p`, where d1 and d2 are the errors of the first and the second pixel and
// the second pixel has the value `linear2` and the error entry `entry2`, at
// the dither strength `strength` (1..16, as for every bound here).
double pair_channel_bound(std::int32_t linear2, std::int32_t entry2, std::int32_t p, int strength);

// Fills bounds[0..15] with the bound stored for each colour, for a second
// pixel with these three channel values and entries: a whole number never
// above the pair's weighted error for any first pixel.
void pair_bounds(const std::int32_t* linear2, const std::int32_t* entry2, std::int64_t* bounds, int strength);

// Gives a lower bound on the error of a cell whose pixels, in scan order,
// have the values `linear` and the error entries `entry` (as the cell
// starts, the carry from the cell before included in the first), whatever
// its code and line colours: a whole number.
std::int64_t cell_least_bound(const std::int32_t (*linear)[kChannels], const std::int32_t (*entry)[kChannels],
                              int strength);

// Gives a lower bound on one channel of a pair's chain term,
// kPreviousShare d0^2 + d1^2 + (1 - kPreviousShare) d2^2, over every error d0
// of the pixel before (with `coupled`), or of d1^2 + (1 - kPreviousShare) d2^2
// over every first-pixel value (without), where the first pixel has the value
// `lf` and entry `ef` and takes the palette value `pf`, and the second has
// `ls`, `es` and takes `ps`.
double chain_channel_bound(std::int32_t lf, std::int32_t ef, std::int32_t ls, std::int32_t es, std::int32_t pf,
                           std::int32_t ps, bool coupled, int strength);

// Gives, through the storage `work`, the chain bounds on the error of a cell
// (pixels and entries as for cell_least_bound) with the line colours
// `colours`, whatever its code: `whole`, which the cell's error plus
// kPreviousShare times the weighted square of the error of the pixel before
// it never falls below, and `first_free`, which its error alone never falls
// below, whatever the carry. Cannot fail.
void candidate_cell_bounds(FastSearch* work, const std::int32_t (*linear)[kChannels],
                           const std::int32_t (*entry)[kChannels], LineColours colours, std::int64_t* whole,
                           std::int64_t* first_free, int strength);

// The rows of chain terms of a cell: its pairs, then its first pair with the
// first pixel free.
constexpr int kChainTermRows = kPairs + 1;

// Gives, through the storage `work`, the chain bounds on a cell of every
// candidate of `background` from the cell's chain terms `terms`, at
// [row][first pixel's colour][second pixel's colour], as the search makes
// them once it has worked out the terms: whole[8a + b] and first_free[8a + b]
// for the candidate with border b and auxiliary a. Cannot fail.
void candidate_bounds_of_terms(FastSearch* work, const double (*terms)[kPaletteSize][kPaletteSize], int background,
                               std::int64_t* whole, std::int64_t* first_free);

// Bounds every line's candidates one by one (`always`), or, as a new search
// does, only the lines that show themselves hard; the choices are the same
// either way, and the tests must reach both ways.
void bound_every_line(FastSearch* search, bool always);

// Whether the line searched last was bounded candidate by candidate.
bool line_was_bounded(const FastSearch* search);

// How many backgrounds' walks went through every cell of the line searched
// last: a walk drops its candidates early once they cannot beat the best
// that the walks before it shared.
int walks_to_the_end(const FastSearch* search);

}  // namespace search_probe
