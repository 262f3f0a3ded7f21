// The pair bounds of the fast search kernel (fast_search_kernel.h): lower
// bounds on the error of a multicolour pixel pair, whatever the pair's first
// pixel turns out to be, and from them on the error of a whole cell, whatever
// its code, colours and incoming carry. The search follows a path only while
// these bounds leave it able to win.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "colour/palette.h"
#include "encoder/dither.h"
#include "encoder/fast_search_state.h"
#include "encoder/fast_search_vectors.h"
#include "encoder/records.h"

namespace VICLINE_KERNEL_NAMESPACE {
namespace {

constexpr std::int64_t kNoBound = std::numeric_limits<std::int64_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How a line's pixels read their error at `strength` (1..kFullStrength).
StrengthTerms strength_terms(int strength) {
    const std::int32_t share = kShareAhead * strength;
    const int power = strength & -strength;  // what every reading is 128 more than a multiple of
    return StrengthTerms{strength, share, static_cast<double>(share) / kReadingWhole,
                         static_cast<double>(kReadingWhole - power) / kReadingWhole};
}

// A lower bound, over every value the pair's first pixel may take, on
// d1^2 + d2^2 in one channel of a pair that takes the palette value p, where
// d1 is the first pixel's error and d2 the second's.
//
// The first pixel is clamped, so d1 lies in [-p, 65535 - p]. The second
// pixel's own reading r2 is fixed for the line and it sees the share
// k = 7 S / 256 of d1 (StrengthTerms), so before its clamp its error lies in
// [b + k d1, a + k d1] with a = s + r2 / 256, b = a - t and s = l2 - p, where
// t is the slack of the rounding (15/16 at full strength); its clamp keeps d2
// within [-p, 65535 - p]. So left of u = -a / k the error d2 is negative and
// |d2| is at least the smaller of -(a + k d1) and p; right of z = -b / k it
// is positive and at least the smaller of b + k d1 and 65535 - p; in between
// it may be 0. The minimum is taken over real d1, which can only lie below
// the true one. Four palette values go side by side, each region worked out
// whole and left out where it is empty. Every input, k among them, is a
// multiple of 1/256 far below 2^53, so a and b are exact in doubles and only
// the steps after them round, which the margin of whole_bound covers.

// The least of d^2 + (c + k d)^2 for d in [from, to].
inline void quadratic_least(const Doubles4& c, double k, const Doubles4& from, const Doubles4& to, Doubles4& least) {
    Doubles4 d = -k * c / (1.0 + k * k);
    clamp_vector(d, from, to);
    const Doubles4 second = c + k * d;
    least = d * d + second * second;
}

// The least of d^2 for d in [from, to].
inline void square_least(const Doubles4& from, const Doubles4& to, Doubles4& least) {
    Doubles4 d = {};
    clamp_vector(d, from, to);
    least = d * d;
}

// The least over a region of d1, or infinity where the region is empty.
inline void region_least(const Doubles4& from, const Doubles4& to, const Doubles4& value, Doubles4& least) {
    const Doubles4 infinite = Doubles4{} + kInfinity;
    set_min(least, from <= to ? value : infinite);
}

// The least over a region beside the middle one, where |d2| is at least
// |c + k d1| or the clamp's limit, whose square is `cap`.
inline void outer_region_least(const Doubles4& c, double k, const Doubles4& from, const Doubles4& to,
                               const Doubles4& cap, Doubles4& least) {
    Doubles4 quadratic, square;
    quadratic_least(c, k, from, to, quadratic);
    square_least(from, to, square);
    square += cap;
    set_min(square, quadratic);
    region_least(from, to, square, least);
}

// The same where d1 may lie anywhere in [first_low, first_high] (the
// second pixel's clamp is still that of p).
inline void pair_channel_least(std::int32_t l2, std::int32_t r2, const StrengthTerms& terms, const Doubles4& p,
                               const Doubles4& first_low, const Doubles4& first_high, Doubles4& bound) {
    const double k = terms.share;
    const Doubles4 s = static_cast<double>(l2) - p;
    const Doubles4 a = s + static_cast<double>(r2) / kReadingWhole, b = a - terms.slack;
    const Doubles4 u = -a / k, z = -b / k;
    const Doubles4 second_high = kLinearMax - p;  // the largest d2
    bound = Doubles4{} + kInfinity;
    // Left of u, between u and z, right of z.
    Doubles4 left_to = first_high, middle_from = first_low, middle_to = first_high, right_from = first_low;
    set_min(left_to, u);
    set_max(middle_from, u);
    set_min(middle_to, z);
    set_max(right_from, z);
    outer_region_least(a, k, first_low, left_to, p * p, bound);
    Doubles4 middle;
    square_least(middle_from, middle_to, middle);
    region_least(middle_from, middle_to, middle, bound);
    outer_region_least(b, k, right_from, first_high, second_high * second_high, bound);
}

inline void pair_channel_bounds(std::int32_t l2, std::int32_t r2, const StrengthTerms& terms, const Doubles4& p,
                                Doubles4& bound) {
    const Doubles4 first_low = -p, first_high = kLinearMax - p;  // the range of d1: both pixels take p
    pair_channel_least(l2, r2, terms, p, first_low, first_high, bound);
}

// A bound as a whole number, a little below the real `total` that the
// channels' bounds sum to: the margin is far wider than any rounding of that
// sum, and every error it is compared with is a whole number.
constexpr double kBoundMargin = 1.0 - 1e-9;
inline std::int64_t whole_bound(double total) { return static_cast<std::int64_t>(total * kBoundMargin); }

// Four colours' values in one channel, as doubles.
inline void palette_quarter(const PaletteColumns& palette, std::uint32_t channel, int quarter, Doubles4& p) {
    Lanes4 lanes;
    std::memcpy(&lanes, palette.channel[channel] + quarter, sizeof lanes);
    to_doubles(lanes, p);
}

// The bound on a pair's error for each of the sixteen colours, from its
// second pixel's value `l2` and reading `r2`: the weighted sum of the channel
// bounds, a whole number a little below it.
void pair_bounds(const std::int32_t* l2, const std::int32_t* r2, const StrengthTerms& terms,
                 const PaletteColumns& palette, std::int64_t* bounds) {
    for (int quarter = 0; quarter < kPaletteSize; quarter += 4) {
        Doubles4 total = {};
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            Doubles4 p, bound;
            palette_quarter(palette, c, quarter, p);
            pair_channel_bounds(l2[c], r2[c], terms, p, bound);
            total += kDistanceWeights[c] * bound;
        }
        for (int lane = 0; lane < 4; ++lane) bounds[quarter + lane] = whole_bound(total[lane]);
    }
}

// Fills pair_bound for every pair after the first and every colour of a
// cell, and the least of it over every set of colours.
void bound_pairs(CellPixels* pixels, const StrengthTerms& terms, const PaletteColumns& palette) {
    for (int pair = 1; pair < kPairs; ++pair) {
        std::int64_t* bounds = pixels->pair_bound[pair - 1];
        pair_bounds(pixels->linear[2 * pair + 1], pixels->reading[2 * pair + 1], terms, palette, bounds);
        for (int half = 0; half < 2; ++half) {
            // The sets that hold colour `bit` as their highest are those
            // without it, plus it: one pass over a run of the table each.
            std::int64_t* least = pixels->pair_least[pair - 1][half];
            least[0] = kNoBound;
            for (int bit = 0; bit < kHalfColours; ++bit) {
                const std::int64_t bound = bounds[half * kHalfColours + bit];
                const unsigned from = 1u << bit;
                for (unsigned set = 0; set < from; ++set) least[from + set] = least[set] < bound ? least[set] : bound;
            }
        }
    }
}

// A lower bound on a cell's error whatever its code, its colours and the
// carry that reaches it. Its pixels go in pairs in scan order, as in a
// multicolour cell; in a hires cell too the second pixel of a pair sees
// the share k of the first one's error and nothing else of the cell.
// So each pair costs at least the least of d1^2 + d2^2 over every d1 the
// first pixel may have, whatever its colour, with the second pixel taking
// its best colour.
std::int64_t cell_least(const CellPixels& pixels, const StrengthTerms& terms, const PaletteColumns& palette) {
    const Doubles4 none = {}, first_low = none - kLinearMax, first_high = none + kLinearMax;
    std::int64_t total = 0;
    for (int pair = 0; pair < kPairs; ++pair) {
        const std::int32_t* l2 = pixels.linear[2 * pair + 1];
        const std::int32_t* r2 = pixels.reading[2 * pair + 1];
        double least = kInfinity;
        for (int quarter = 0; quarter < kPaletteSize; quarter += 4) {
            Doubles4 sum = {};
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                Doubles4 p, bound;
                palette_quarter(palette, c, quarter, p);
                pair_channel_least(l2[c], r2[c], terms, p, first_low, first_high, bound);
                sum += kDistanceWeights[c] * bound;
            }
            for (int lane = 0; lane < 4; ++lane) least = sum[lane] < least ? sum[lane] : least;
        }
        total += whole_bound(least);
    }
    return total;
}

// A lower bound on the error of the pairs after `pair` for triples that use
// only the colours in `colours`.
inline std::int64_t later_pairs_bound(const CellPixels& pixels, int pair, unsigned colours) {
    std::int64_t total = 0;
    for (int later = pair + 1; later < kPairs; ++later) {
        const std::int64_t(&least)[2][kHalfSets] = pixels.pair_least[later - 1];
        const std::int64_t low = least[0][colours & (kHalfSets - 1)], high = least[1][colours >> kHalfColours];
        total += low < high ? low : high;
    }
    return total;
}

}  // namespace
}  // namespace VICLINE_KERNEL_NAMESPACE
