// The multicolour codes of a cell in the fast search kernel
// (fast_search_kernel.h), for every candidate of a group at once: a trie over
// the choices of the cell's pixel pairs, in which the (cell colour, border,
// auxiliary) triples whose earlier pairs took the same colour share one
// evaluation of the next pair against all sixteen colours. So what triples
// share is worked out once, and a path is given up as soon as the bounds show
// that it can no longer win.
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

// The pair errors of one node against all sixteen colours, and the carry
// each colour hands to the next pair.
struct PairResults {
    double error[kPaletteSize];
    std::int32_t carry[kChannels][kPaletteSize];
};

// Pair errors are whole numbers far below 2^53, so double arithmetic is
// exact in any order. The sixteen colours go kPairLanes at a time
// (fast_search_vectors.h). The second pixel reads its own
// reading `reading2` and what the first one's error v1 - p adds to it, the
// carry share times that error, which is the share of v1 less
// palette_carry; the carry each colour hands on is the same share of the
// second pixel's error.
void evaluate_pair(const std::int32_t* v1, const std::int32_t* linear2, const std::int32_t* reading2,
                   std::int32_t carry_share, const std::int32_t (*palette_carry)[kPaletteSize],
                   const PaletteColumns& palette, PairResults* results) {
    const PairLanes zero = {}, top = zero + kLinearMax;
    const PairLanes first_r = zero + v1[0], first_g = zero + v1[1], first_b = zero + v1[2];
    const PairLanes entry_r = zero + (reading2[0] + carry_share * v1[0]),
                    entry_g = zero + (reading2[1] + carry_share * v1[1]),
                    entry_b = zero + (reading2[2] + carry_share * v1[2]);
    const PairLanes second_r = zero + linear2[0], second_g = zero + linear2[1], second_b = zero + linear2[2];
#pragma GCC unroll 2
    for (int half = 0; half < kPaletteSize; half += kPairLanes) {
        PairLanes pr, pg, pb, qr, qg, qb;
        std::memcpy(&pr, palette.channel[0] + half, sizeof pr);
        std::memcpy(&pg, palette.channel[1] + half, sizeof pg);
        std::memcpy(&pb, palette.channel[2] + half, sizeof pb);
        std::memcpy(&qr, palette_carry[0] + half, sizeof qr);
        std::memcpy(&qg, palette_carry[1] + half, sizeof qg);
        std::memcpy(&qb, palette_carry[2] + half, sizeof qb);
        const PairLanes fr = first_r - pr, fg = first_g - pg, fb = first_b - pb;
        PairLanes sr = second_r + ((entry_r - qr) >> kReadingShift);
        PairLanes sg = second_g + ((entry_g - qg) >> kReadingShift);
        PairLanes sb = second_b + ((entry_b - qb) >> kReadingShift);
        clamp_lanes(sr, top);
        clamp_lanes(sg, top);
        clamp_lanes(sb, top);
        sr -= pr;
        sg -= pg;
        sb -= pb;
        PairLanes cr = sr, cg = sg, cb = sb;
        multiply_lanes(cr, carry_share);
        multiply_lanes(cg, carry_share);
        multiply_lanes(cb, carry_share);
        std::memcpy(results->carry[0] + half, &cr, sizeof cr);
        std::memcpy(results->carry[1] + half, &cg, sizeof cg);
        std::memcpy(results->carry[2] + half, &cb, sizeof cb);
#pragma GCC unroll 2
        for (int part = 0; part < 2; ++part) {
            PairDoubles dfr, dfg, dfb, dsr, dsg, dsb;
            part_to_doubles(fr, part, dfr);
            part_to_doubles(fg, part, dfg);
            part_to_doubles(fb, part, dfb);
            part_to_doubles(sr, part, dsr);
            part_to_doubles(sg, part, dsg);
            part_to_doubles(sb, part, dsb);
            const PairDoubles error = kDistanceWeights[0] * (dfr * dfr + dsr * dsr) +
                                      kDistanceWeights[1] * (dfg * dfg + dsg * dsg) +
                                      kDistanceWeights[2] * (dfb * dfb + dsb * dsb);
            std::memcpy(results->error + half + kPairDoubles * part, &error, sizeof error);
        }
    }
}

inline unsigned colours_below(const PairOrder& order, double value) {
    return colours_compared<false, kPaletteSize>(order, value);
}
// Only the first eight colours can be cell colours or borders.
inline unsigned row_colours_above(const PairOrder& order, double value) {
    return colours_compared<true, kCellColours>(order, value);
}

constexpr std::uint64_t kAllCellColours = 0x0101010101010101u;  // one bit per byte: row (c, 0) for every c

// kSpreadRows[m] holds row (c, 0) for each cell colour c in the mask m. (A
// plain array: a library container's operator[] would be a function that
// the AVX2 build emits too.)
struct SpreadTable {
    std::uint64_t rows[1u << kCellColours];
};
constexpr SpreadTable spread_table() {
    SpreadTable table{};
    for (unsigned mask = 0; mask < (1u << kCellColours); ++mask)
        for (int c = 0; c < kCellColours; ++c)
            if (mask >> c & 1) table.rows[mask] |= std::uint64_t{1} << (c * kBorders);
    return table;
}
constexpr SpreadTable kSpreadTable = spread_table();
constexpr const std::uint64_t (&kSpreadRows)[1u << kCellColours] = kSpreadTable.rows;

struct TrieContext {
    WalkStorage* walk;
    const CellPixels* pixels;
    const PaletteColumns* palette;
    const SearchLine* line;
    int background;
    // A multicolour path must stay below this: the group's best hires error,
    // or less where none of the group's candidates could then still beat
    // the best line colours found so far.
    std::int64_t bound;
};

// The (cell colour, border, auxiliary) triples that reach one node of the
// pair trie: bit 8c + b of column[a] is cell colour c with candidate (b, a).
// Only the filled columns, those that hold triples, are ever written or read;
// the node goes with them and with the union of their rows.
using TrieNode = RowColumns;

constexpr int row_bit(int cell_colour, int border) { return cell_colour * kBorders + border; }

// The cell colours and borders of the rows in `rows`, as a colour mask.
inline unsigned row_colours(std::uint64_t rows) {
    std::uint64_t borders = rows;
    borders |= borders >> 32;
    borders |= borders >> 16;
    borders |= borders >> 8;
    // Bit c of cell_colours: byte c of rows is not empty.
    std::uint64_t bytes = rows | rows >> 4;
    bytes |= bytes >> 2;
    bytes |= bytes >> 1;
    bytes &= kAllCellColours;
    const auto cell_colours = static_cast<unsigned>((bytes * 0x0102040810204080u) >> 56);
    return (static_cast<unsigned>(borders) & 0xFFu) | cell_colours;
}

// Stores a carry for the next cell and gives its number.
inline std::uint16_t keep_carry(WalkStorage* walk, const std::int32_t* carry) {
    CarryTable& table = walk->carries[walk->table ^ 1];
    std::memcpy(table.carry[table.count], carry, sizeof table.carry[table.count]);
    return table.count++;
}

inline bool in_set(const CandidateSet& set, int bit) { return set.bits[bit >> 6] >> (bit & 63) & 1; }

void multicolour_leaf(WalkStorage* walk, const TrieNode& node, std::int64_t error, const std::int32_t* carry) {
    int kept = -1;  // the number of this leaf's carry, once some candidate takes it
    for (unsigned columns = node.filled; columns; columns &= columns - 1) {
        const int auxiliary = __builtin_ctz(columns);
        for (std::uint64_t bits = node.column[auxiliary]; bits; bits &= bits - 1) {
            const int row = __builtin_ctzll(bits);
            const int candidate = auxiliary * kBorders + row % kBorders;
            const int code = kMulticolourFlag + row / kBorders;
            if (!in_set(walk->won, candidate) || error < walk->cell_error[candidate] ||
                (error == walk->cell_error[candidate] && code < walk->cell_code[candidate])) {
                walk->won.bits[candidate >> 6] |= std::uint64_t{1} << (candidate & 63);
                walk->cell_error[candidate] = error;
                walk->cell_code[candidate] = static_cast<std::uint8_t>(code);
                if (kept < 0) kept = keep_carry(walk, carry);
                walk->cell_carry_of[candidate] = static_cast<std::uint16_t>(kept);
            }
        }
    }
}

// Pair `pair` of the cell for the triples of `node`, which all reach it with
// `carry` and `error` so far. A triple takes the first of background, cell
// colour, border, auxiliary with the smallest pair error, so it takes colour x
// when every one of its four colours is at least as bad as x and each one
// that is exactly as bad comes after x's first place. Only the viable colours
// get a child, each built from a few row and column masks:
// - x the background: rows whose cell colour and border are not better,
//   in the columns that are not better;
// - x the cell colour: rows (x, b) with b not better, in those columns;
// - x the border: rows (c, x) with c worse, in those columns;
// - x the auxiliary: rows whose cell colour and border are both worse, in
//   column x.
// Apart from the background, x must also be strictly better than it.
// The pair is a template argument so that each depth of the trie is its own
// function, with its offsets and its count of later pairs fixed; past the
// last pair the node is a leaf.
template <int pair>
void multicolour_node(const TrieContext& context, const std::int32_t* carry, std::int64_t error, const TrieNode& node);

template <>
void multicolour_node<kPairs>(const TrieContext& context, const std::int32_t* carry, std::int64_t error,
                              const TrieNode& node) {
    multicolour_leaf(context.walk, node, error, carry);
}

template <int pair>
void multicolour_node(const TrieContext& context, const std::int32_t* carry, std::int64_t error, const TrieNode& node) {
    const CellPixels& pixels = *context.pixels;
    const int first = 2 * pair, second = first + 1;
    std::int32_t v1[kChannels];
    for (std::uint32_t c = 0; c < kChannels; ++c)
        v1[c] = value_at_reading(pixels.linear[first][c], pixels.reading[first][c] + carry[c]);
    PairResults results;
    evaluate_pair(v1, pixels.linear[second], pixels.reading[second], context.line->terms.carry_share,
                  context.line->palette_carry, *context.palette, &results);
    const double* pair_error = results.error;

    const PairOrder order = pair_order(pair_error);
    const unsigned filled = node.filled;
    // The colours that the triples here can still take.
    const unsigned usable = 1u << context.background | row_colours(node.present) | filled;
    // A colour is worth following only if the pairs after this one, at their
    // least, still leave the path below the bound.
    const std::int64_t later = later_pairs_bound(pixels, pair, usable);
    unsigned viable = colours_below(order, static_cast<double>(context.bound - error - later)) & usable;
    if (!viable) return;
    // Every triple has the background first, so a colour no better than it
    // is never taken.
    const int background = context.background;
    viable &= colours_below(order, pair_error[background]) | 1u << background;
    for (unsigned bits = viable; bits; bits &= bits - 1) {
        const int colour = __builtin_ctz(bits);
        const double own = pair_error[colour];
        const unsigned better = colours_below(order, own);
        // Every triple here lies in a filled column; one that is better
        // than this colour takes its own.
        const unsigned kept = filled & ~better;
        if (!kept) continue;
        const unsigned not_better = ~better & 0xFFu;
        // The rows that take this colour in every kept column, and those
        // that take it only in its own column.
        std::uint64_t rows, own_rows = 0;
        if (colour == background) {
            rows = kSpreadRows[not_better] * not_better;
        } else {
            const unsigned worse_rows = row_colours_above(order, own);
            rows = colour < kCellColours
                       ? std::uint64_t{not_better} << row_bit(colour, 0) | kSpreadRows[worse_rows] << colour
                       : 0;
            if (filled >> colour & 1) own_rows = kSpreadRows[worse_rows] * worse_rows;
        }
        if (!(rows & node.present) && !(own_rows && (own_rows & node.column[colour]))) continue;
        TrieNode child;
        keep_rows(node, kept, rows, &child);
        if (own_rows) {
            // The auxiliary's own column is filled here, and so kept.
            const std::uint64_t taken = node.column[colour] & own_rows;
            child.column[colour] |= taken;
            child.filled |= static_cast<unsigned>(taken != 0) << colour;
            child.present |= taken;
        }
        if (!child.filled) continue;
        const std::int32_t carry_out[kChannels] = {results.carry[0][colour], results.carry[1][colour],
                                                   results.carry[2][colour]};
        multicolour_node<pair + 1>(context, carry_out, error + static_cast<std::int64_t>(own), child);
    }
}

}  // namespace
}  // namespace VICLINE_KERNEL_NAMESPACE
