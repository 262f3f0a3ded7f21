// The chain bounds of the fast search kernel (fast_search_kernel.h): a lower
// bound per candidate on what the cells still to come add, strong enough to
// drop most candidates of a hard line long before its end. The pair bounds
// (fast_search_pair_bounds.h) let the first pixel of a pair take any value
// for free, as if the carry that reaches it cost nothing; but a carry is
// the share k = 7 S / 256 of the previous pixel's error (S the dither
// strength, 1..16: at 0 nothing is carried and the search has a path of its
// own), whose square that pixel pays. So the error of a cell is split into one term per pair, the pair's
// two pixels and a share kPreviousShare of the error of the pixel before it
// (the last pixel of the previous pair, or of the previous cell), and the
// pair's second pixel gives up that share to the pair after it:
//
//   a d0^2 + d1^2 + (1 - a) d2^2   for the pixels p, f, s before and of a pair,
//
// Over the cells of a line the terms add up to the line's error less a share
// of its last pixel's (the pixel before the first cell has no error). Each
// term is bounded by its least over every error d0 of the pixel before,
// channel by channel, for the colours its first and second pixel take: for a
// multicolour cell one colour for both, for a hires one either of its two for
// each. A cell's bound per candidate is then the least over its codes of the
// sum of its pairs' least terms over the colours the code lets them take.
// The first cell that a rest of the line starts with pays no share for the
// pixel before it, which the error so far holds whole: its first pair has a
// term of its own, d1^2 + (1 - a) d2^2, with the first pixel free.
//
// The terms of a line's cells and the fifteen backgrounds' candidate bounds
// from them cost about a tenth of a millisecond a line (AVX2 kernel), still
// more than they save on most lines of photos, whose candidates the other
// bounds already drop soon enough; so only a line whose first background's
// walk shows it hard (kChainFromGroups) is bounded this way, from its second
// background on.
#pragma once

#include <cstdint>
#include <cstring>

#include "colour/palette.h"
#include "encoder/dither.h"
#include "encoder/fast_search_pair_bounds.h"
#include "encoder/fast_search_state.h"
#include "encoder/fast_search_vectors.h"
#include "encoder/records.h"

namespace VICLINE_KERNEL_NAMESPACE {
namespace {

// The share a of the error of the pixel before a pair that the pair's term
// counts; measured best among 0.15 to 0.7 on photos and on stripes alike.
constexpr double kPreviousShare = 0.3;
constexpr double kSecondShare = 1.0 - kPreviousShare;

// Rounding. An error d that is known only to within the slack t on either
// side of m, |d| >= max(0, |m| - t), has d^2 >= (1 - e) m^2 - t^2 (1 - e) / e
// for any 0 < e < 1 (the least of e m^2 - 2 t |m| + t^2 over m). So every
// square below is taken about the middle of its interval, scaled by 1 - e
// and less that constant: a quadratic in the variable, one piece instead of
// three, at a cost far below the size of any error that matters.
constexpr double kSquareShare = 1.0 - 1e-4;  // 1 - e

// Floats. The terms are worked out in floats, eight colour pairs side by
// side where doubles go four, and each channel's least is then lowered by a
// margin far wider than what floats can get wrong. Every input of a term (a
// value, a reading in 256ths less half the slack, a palette value) lies below
// 2^18 in size and is a multiple of G / 512, where G is the largest power of
// two that divides the strength S: from G = 8 on (full strength among them)
// it is held exactly, and the first pixel's middle less a palette value, c
// below, too. For smaller G the float of an input and c lie within 2^-7 of
// theirs each, 2^-6 in all, which is added to the half slack (kFloatInputs):
// the terms are then those of inputs that floats hold exactly, with a wider
// rounding. The share k = 7 S / 256 is exact in a float. The other constants
// and each step round by at most one part in 2^24, so a value that is a sum
// of squares and a constant comes out within a few parts in 10^7 of its own
// plus, where a difference of large numbers is squared (d - c, k d + g), a
// cross term of a few hundredths times the root of the square, which at most
// takes a part in 10^5 of the square and a few hundred. A least worked out at
// a minimiser a rounding off lies above the true one by at most the
// quadratic's curvature h + 1 + w k^2 times the square of that rounding, a
// few parts in 10^7 of 2^18: about (h + 1) / 400, which is below one even at
// strength 1, where h, the share of the pixel before per u^2 below, is
// largest (about 400). kFloatShare and kFloatLoss cover all that many times
// over, and the sums of whole terms stay in doubles.
constexpr double kFloatShare = 1.0 - 1e-4;
constexpr double kFloatLoss = 1024.0;
constexpr double kFloatInputs = 1.0 / 64;
constexpr int kExactFloatPower = 8;  // the least G whose inputs floats hold exactly
constexpr float kFloatInfinity = __builtin_inff();

// The constants of the chain terms at one strength, in floats: the share
// k, -1 / k (for the point where k u + g changes sign), half the slack of
// the rounding with what floats may take off the inputs, the share of the
// pixel before per u^2, h = a / k^2, and per kind of term (the pixel before
// paid for or free) the weights, the reach of each quadratic (1 over its
// curvature) and what rounding takes off each.
struct ChainShares {
    // Each in every lane, as the steps take them: a constant of the code would
    // be one too.
    Floats8 share, inverse, half_slack, before;
    struct Kind {
        Floats8 before, second, square_reach, cap_reach, square_flat, cap_flat;
    } kind[2];  // [coupled]
};

// Puts `value` in every lane of `lanes`.
inline void in_lanes(double value, Floats8& lanes) { lanes = Floats8{} + static_cast<float>(value); }

ChainShares chain_shares(const StrengthTerms& terms) {
    const double k = terms.share;
    const int power = terms.strength & -terms.strength;
    const double half_slack = terms.slack / 2 + (power >= kExactFloatPower ? 0.0 : kFloatInputs);
    const double loss = half_slack * half_slack * kSquareShare / (1.0 - kSquareShare);
    ChainShares shares;
    in_lanes(k, shares.share);
    in_lanes(-1.0 / k, shares.inverse);
    in_lanes(half_slack, shares.half_slack);
    in_lanes(kPreviousShare / (k * k), shares.before);
    for (int coupled = 0; coupled < 2; ++coupled) {
        const double h = coupled ? kPreviousShare / (k * k) : 0.0;  // the pixel before, per u^2
        const double hs = h * kSquareShare, ws = kSecondShare * kSquareShare;
        ChainShares::Kind& kind = shares.kind[coupled];
        in_lanes(hs, kind.before);
        in_lanes(ws, kind.second);
        in_lanes(1.0 / (hs + 1.0 + ws * k * k), kind.square_reach);
        in_lanes(1.0 / (hs + 1.0), kind.cap_reach);
        in_lanes(-(h + kSecondShare) * loss, kind.square_flat);
        in_lanes(-h * loss, kind.cap_flat);
    }
    return shares;
}

// A channel's least terms as worked out in floats, lowered by the margin:
// lower bounds on the terms themselves, lanes 0..3 and 4..7.
typedef float Floats4 __attribute__((vector_size(4 * sizeof(float))));
inline void float_term_bounds(const Floats8& least, Doubles4 (&bounds)[2]) {
    Floats4 halves[2];
    std::memcpy(halves, &least, sizeof halves);
    for (int half = 0; half < 2; ++half) {
        bounds[half] = __builtin_convertvector(halves[half], Doubles4) * kFloatShare - kFloatLoss;
        set_max(bounds[half], Doubles4{});
    }
}

// The least over d in [from, to] of h (d - at)^2 + d^2 + w (k d + g)^2 + flat,
// where it is not empty, folded into `least`; `reach` is
// 1 / (h + 1 + w k^2), where the quadratic's slope is 0.
inline void chain_piece(const Floats8& from, const Floats8& to, const Floats8& h, const Floats8& at, const Floats8& w,
                        const Floats8& k, const Floats8& reach, const Floats8& g, const Floats8& flat, Floats8& least) {
    Floats8 d = (h * at - (w * k) * g) * reach;
    clamp_vector(d, from, to);
    const Floats8 first = d - at, second = k * d + g;
    const Floats8 value = h * (first * first) + d * d + w * (second * second) + flat;
    const Floats8 infinite = Floats8{} + kFloatInfinity;
    set_min(least, from <= to ? value : infinite);
}

// The least square of the second pixel's error, given the first one's error
// d1 = u: before its clamp it lies within the half slack of g + k u, and the
// clamp keeps it within [-p, 65535 - p]. Exact, for the clamp's ends.
inline void second_square(const Floats8& g, const Floats8& p, const Floats8& u, const ChainShares& shares,
                          Floats8& square) {
    const Floats8& slack = shares.half_slack;
    const Floats8 none = {}, high = none + static_cast<float>(kLinearMax) - p;
    const Floats8 middle = g + shares.share * u;
    Floats8 below = -middle - slack, above = middle - slack;
    set_max(below, none);
    set_max(above, none);
    set_min(below, p);
    set_min(above, high);
    square = middle < none ? below * below : above * above;
}

// The least of one channel's term for a first pixel (value lf, reading rf)
// taking the palette values pf and a second one (ls, rs) taking ps, eight
// colour pairs side by side, in floats. With kCoupled the pixel before is paid
// for at the share a; without, the first pixel is free. The first pixel's
// error u is the variable. Inside its clamp the pixel before needs an error of
// at least max(0, |u - c| - t) / k, where c = lf + rf / 256 - pf - t / 2 and t
// here is the half slack; at the clamp's ends, where every error beyond some
// point gives the same u, only the side towards that point counts, so both
// ends are worked out as they are. The second pixel's error lies within the
// half slack of k u + g, g = ls + rs / 256 - ps - t / 2, and is capped by its
// clamp: at p below z = -g / k and at 65535 - p above it. In each of those two
// pieces the term is at least the smaller of two quadratics in u, the
// square's and the cap's.
template <bool kCoupled>
inline void chain_channel_least(std::int32_t lf, std::int32_t rf, std::int32_t ls, std::int32_t rs, const Floats8& pf,
                                const Floats8& ps, const StrengthTerms& terms, const ChainShares& shares,
                                Floats8& least) {
    const ChainShares::Kind& kind = shares.kind[kCoupled];
    const Floats8 &k = shares.share, &slack = shares.half_slack, &hs = kind.before, &ws = kind.second;
    const float second = static_cast<float>(kSecondShare);
    const Floats8 none = {};
    const double middle_shift = terms.slack / 2;
    const float first_at =
        static_cast<float>(static_cast<double>(lf) + static_cast<double>(rf) / kReadingWhole - middle_shift);
    const float second_at =
        static_cast<float>(static_cast<double>(ls) + static_cast<double>(rs) / kReadingWhole - middle_shift);
    const Floats8 c = first_at - pf, g = second_at - ps;
    const Floats8 low = -pf, high = static_cast<float>(kLinearMax) - pf;
    // z only parts the caps, so it may fall a rounding off where a product
    // is far cheaper than a quotient: within that sliver the square's piece,
    // which spans the whole range, is the lower one whichever cap is taken,
    // since there k u + g is next to nothing.
    const Floats8 z = g * shares.inverse;
    Floats8 below_to = high, above_from = low;
    set_min(below_to, z);
    set_max(above_from, z);
    const Floats8 high_cap = static_cast<float>(kLinearMax) - ps;
    // The square's quadratic is the same on both sides of z, so one piece
    // over the whole range gives the least of the two.
    Floats8 found = none + kFloatInfinity;
    chain_piece(low, high, hs, c, ws, k, kind.square_reach, g, kind.square_flat, found);
    // The caps, as constants added where they hold.
    Floats8 capped = none + kFloatInfinity;
    chain_piece(low, below_to, hs, c, none, k, kind.cap_reach, none, kind.cap_flat, capped);
    const Floats8 capped_low = capped + second * (ps * ps);
    capped = none + kFloatInfinity;
    chain_piece(above_from, high, hs, c, none, k, kind.cap_reach, none, kind.cap_flat, capped);
    set_min(found, capped_low);
    set_min(found, capped + second * (high_cap * high_cap));
    if constexpr (kCoupled) {
        // The clamp's ends: below `low` the first pixel is clamped for every
        // error of the pixel before up to some point, above `high` from
        // some point on. What the pixel before pays there is its share at
        // the full weight h, not lowered by 1 - e.
        const Floats8& h = shares.before;
        const Floats8 lowest = c - slack, highest = c + slack;
        Floats8 low_need = lowest - low, high_need = high - highest;
        set_max(low_need, none);
        set_max(high_need, none);
        Floats8 low_second, high_second;
        second_square(g, ps, low, shares, low_second);
        second_square(g, ps, high, shares, high_second);
        set_min(found, h * (low_need * low_need) + low * low + second * low_second);
        set_min(found, h * (high_need * high_need) + high * high + second * high_second);
    }
    set_max(found, none);
    least = found;
}

constexpr int kChainLanes = 8;
// The lanes hold the cell colours, or the colours above them.
static_assert(kCellColours == kChainLanes && kPaletteSize == 2 * kChainLanes);

// Eight palette colours, channel by channel, as the lanes of a chain term.
struct PaletteLanes {
    Floats8 channel[kChannels];
};

// The least term of pair `pair` of a cell for eight pairs of colours side by
// side, first pixels of the colours `firsts` and second ones of `seconds`,
// into out[0..7]: whole numbers a little below the weighted sum of the
// channels' least.
void chain_lanes(const CellPixels& pixels, int pair, bool coupled, const StrengthTerms& terms,
                 const ChainShares& shares, const PaletteLanes& firsts, const PaletteLanes& seconds, double* out) {
    const int first = 2 * pair, second = first + 1;
    Doubles4 total[2] = {};
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        Floats8 least;
        if (coupled)
            chain_channel_least<true>(pixels.linear[first][c], pixels.reading[first][c], pixels.linear[second][c],
                                      pixels.reading[second][c], firsts.channel[c], seconds.channel[c], terms, shares,
                                      least);
        else
            chain_channel_least<false>(pixels.linear[first][c], pixels.reading[first][c], pixels.linear[second][c],
                                       pixels.reading[second][c], firsts.channel[c], seconds.channel[c], terms, shares,
                                       least);
        Doubles4 bounds[2];
        float_term_bounds(least, bounds);
        for (int half = 0; half < 2; ++half) total[half] += kDistanceWeights[c] * bounds[half];
    }
    for (int lane = 0; lane < kChainLanes; ++lane)
        out[lane] = static_cast<double>(whole_bound(total[lane / 4][lane % 4]));
}

inline double least_of(double a, double b) { return a < b ? a : b; }

// The rows of chain terms of a cell: its pairs, then its first pair with the
// first pixel free.
constexpr int kChainRows = kPairs + 1;

// The cell colours that can give some multicolour candidate of the cell a
// bound below every other one: a colour whose least term is at or above
// another's in every row (the lower-numbered one where all are equal) never
// gives less than that one. On photos two or so of the eight are left, on
// stripes of palette colours six or seven.
unsigned undominated_cell_colours(const CellPixels& pixels) {
    unsigned kept = 0;
    for (int colour = 0; colour < kCellColours; ++colour) {
        bool dominated = false;
        for (int other = 0; other < kCellColours && !dominated; ++other) {
            if (other == colour) continue;
            bool at_most = true, below = false;
            for (int row = 0; row < kChainRows; ++row) {
                const double mine = pixels.same_chain[row][colour], theirs = pixels.same_chain[row][other];
                at_most &= theirs <= mine;
                below |= theirs < mine;
            }
            dominated = at_most && (below || other < colour);
        }
        kept |= static_cast<unsigned>(!dominated) << colour;
    }
    return kept;
}

// Fills what the candidates' bounds read of a cell's chain terms besides the
// terms themselves: the terms of one colour twice, the cell colours worth
// trying and the least of any multicolour candidate.
void summarise_chains(CellPixels* pixels) {
    for (int row = 0; row < kChainRows; ++row) {
        const double(*terms)[kPaletteSize] = row < kPairs ? pixels->chain[row] : pixels->first_chain;
        for (int colour = 0; colour < kPaletteSize; ++colour) pixels->same_chain[row][colour] = terms[colour][colour];
    }
    pixels->chain_colours = undominated_cell_colours(*pixels);
    // No multicolour code's pairs take less than the least term of each row
    // over every colour.
    double least[kChainRows];
    for (int row = 0; row < kChainRows; ++row) {
        least[row] = pixels->same_chain[row][0];
        for (int colour = 1; colour < kPaletteSize; ++colour)
            least[row] = least_of(least[row], pixels->same_chain[row][colour]);
    }
    const double later = least[1] + least[2] + least[3];
    pixels->multicolour_least[0] = later + least[0];
    pixels->multicolour_least[1] = later + least[kPairs];
}

// Fills the chain terms of a cell for every pair of colours some code can
// give a pair: the same colour twice, and a background with a cell colour
// (0..7) in either order; then the cell colours worth trying.
void bound_chains(CellPixels* pixels, const StrengthTerms& terms, const PaletteColumns& palette) {
    const ChainShares shares = chain_shares(terms);
    // The cell colours and the colours above them.
    PaletteLanes halves[2];
    for (int half = 0; half < 2; ++half)
        for (std::uint32_t c = 0; c < kChannels; ++c)
            for (int lane = 0; lane < kChainLanes; ++lane)
                halves[half].channel[c][lane] = static_cast<float>(palette.channel[c][half * kChainLanes + lane]);
    for (int row = 0; row < kChainRows; ++row) {
        const bool coupled = row < kPairs;
        double(*rows)[kPaletteSize] = coupled ? pixels->chain[row] : pixels->first_chain;
        const int pair = coupled ? row : 0;
        for (int colour = 0; colour < kPaletteSize; ++colour) {
            PaletteLanes firsts;
            for (std::uint32_t c = 0; c < kChannels; ++c)
                firsts.channel[c] = Floats8{} + static_cast<float>(palette.channel[c][colour]);
            // A cell colour goes with every colour, a higher one with the cell colours.
            const int seconds = colour < kCellColours ? 2 : 1;
            for (int half = 0; half < seconds; ++half)
                chain_lanes(*pixels, pair, coupled, terms, shares, firsts, halves[half],
                            rows[colour] + half * kChainLanes);
        }
        // The colours above the cell colours with themselves, all at once.
        double same[kChainLanes];
        chain_lanes(*pixels, pair, coupled, terms, shares, halves[1], halves[1], same);
        for (int lane = 0; lane < kChainLanes; ++lane) rows[kCellColours + lane][kCellColours + lane] = same[lane];
    }
    summarise_chains(pixels);
}


// Where the cell bounds of the candidate with `border` and `auxiliary` are
// kept: by border, so that the bounds of a border's sixteen auxiliaries are
// stored at once; and the candidate bit (8a + b) of a place.
inline int bound_place(int border, int auxiliary) { return border * kAuxiliaries + auxiliary; }
inline int candidate_at_place(int place) { return place % kAuxiliaries * kBorders + place / kAuxiliaries; }

// The chain bounds of every candidate of `background` on every cell, whole
// and with the first pixel free, and from them what the cells after each
// step add and the whole line, at least. The first cell after a step pays
// no share for the pixel before it, which the error so far holds whole.
void bound_candidates(const SearchLine& line, WalkStorage* walk, int background) {
    constexpr int kQuarters = kAuxiliaries / 4;
    constexpr int kRows = kChainRows;
    for (int step = 0; step < kCells; ++step) {
        const CellPixels& pixels = line.cells[step];
        // Hires: each pixel of a pair may take the background or the cell
        // colour.
        double hires = kInfinity, hires_free = kInfinity;
        for (int colour = 0; colour < kCellColours; ++colour) {
            double pairs[kRows];
            for (int row = 0; row < kRows; ++row) {
                const double(*terms)[kPaletteSize] = row < kPairs ? pixels.chain[row] : pixels.first_chain;
                pairs[row] = least_of(least_of(terms[background][background], terms[colour][colour]),
                                      least_of(terms[background][colour], terms[colour][background]));
            }
            const double later = pairs[1] + pairs[2] + pairs[3];
            hires = least_of(hires, later + pairs[0]);
            hires_free = least_of(hires_free, later + pairs[kPairs]);
        }
        // Multicolour: both pixels of a pair take one of the four colours;
        // four auxiliaries side by side. The border is a cell colour too, and
        // with it as the cell colour each pair takes the least of the
        // background's, the border's and the auxiliary's terms: a cell colour
        // can give less only where some row of it is below both the
        // background's and the border's, and only those are tried.
        double* whole_bounds = walk->cell_bound[step];
        double* free_bounds = walk->free_cell_bound[step];
        // Where the hires bounds are no more than any multicolour
        // candidate's can be, they are every candidate's.
        const double least_whole = pixels.multicolour_least[0], least_free = pixels.multicolour_least[1];
        if (hires <= least_whole && hires_free <= least_free) {
            for (int bit = 0; bit < kLineCandidates; ++bit) {
                whole_bounds[bit] = hires;
                free_bounds[bit] = hires_free;
            }
            continue;
        }
        Doubles4 same[kRows][kQuarters];
        for (int row = 0; row < kRows; ++row)
            for (int quarter = 0; quarter < kQuarters; ++quarter)
                std::memcpy(&same[row][quarter], pixels.same_chain[row] + 4 * quarter, sizeof same[row][quarter]);
        for (int border = 0; border < kBorders; ++border) {
            Doubles4 lines[kRows][kQuarters];
            double common[kRows];
            for (int row = 0; row < kRows; ++row) {
                common[row] = least_of(pixels.same_chain[row][background], pixels.same_chain[row][border]);
                for (int quarter = 0; quarter < kQuarters; ++quarter) {
                    lines[row][quarter] = same[row][quarter];
                    set_min(lines[row][quarter], Doubles4{} + common[row]);
                }
            }
            Doubles4 whole[kQuarters], free[kQuarters];
            for (int quarter = 0; quarter < kQuarters; ++quarter) {
                const Doubles4 later = lines[1][quarter] + lines[2][quarter] + lines[3][quarter];
                whole[quarter] = later + lines[0][quarter];
                free[quarter] = later + lines[kPairs][quarter];
                set_min(whole[quarter], Doubles4{} + hires);
                set_min(free[quarter], Doubles4{} + hires_free);
            }
            for (unsigned colours = pixels.chain_colours; colours; colours &= colours - 1) {
                const int colour = __builtin_ctz(colours);
                bool lower = false;
                for (int row = 0; row < kRows; ++row) lower |= pixels.same_chain[row][colour] < common[row];
                if (!lower) continue;
                Doubles4 own[kRows];
                for (int row = 0; row < kRows; ++row) own[row] = Doubles4{} + pixels.same_chain[row][colour];
                for (int quarter = 0; quarter < kQuarters; ++quarter) {
                    Doubles4 terms[kRows];
                    for (int row = 0; row < kRows; ++row) {
                        terms[row] = lines[row][quarter];
                        set_min(terms[row], own[row]);
                    }
                    const Doubles4 later = terms[1] + terms[2] + terms[3];
                    set_min(whole[quarter], later + terms[0]);
                    set_min(free[quarter], later + terms[kPairs]);
                }
            }
            std::memcpy(whole_bounds + bound_place(border, 0), whole, sizeof whole);
            std::memcpy(free_bounds + bound_place(border, 0), free, sizeof free);
        }
    }
    // Cell by cell from the end, every candidate at once.
    double after[kLineCandidates] = {};  // the chain bounds of the cells after step + 1, by place
    for (int bit = 0; bit < kLineCandidates; ++bit) walk->candidate_rest[kCells - 1][bit] = 0;
    for (int step = kCells - 2; step >= 0; --step)
        for (int place = 0; place < kLineCandidates; ++place) {
            const int bit = candidate_at_place(place);
            const auto rest = static_cast<std::int64_t>(walk->free_cell_bound[step + 1][place] + after[place]);
            walk->candidate_rest[step][bit] = rest > line.rest_least[step] ? rest : line.rest_least[step];
            after[place] += walk->cell_bound[step + 1][place];
        }
    for (int place = 0; place < kLineCandidates; ++place)
        walk->candidate_line[candidate_at_place(place)] =
            static_cast<std::int64_t>(after[place] + walk->cell_bound[0][place]);
}

}  // namespace
}  // namespace VICLINE_KERNEL_NAMESPACE
