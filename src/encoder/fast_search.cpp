// The fast line colour search; fast_search.h explains why it is exact.
//
// For each background the 128 (border, auxiliary) candidates walk the line
// together, cell by cell in scan order. Before each cell they are grouped by
// the carry that reaches it. Per group the eight hires codes are tried once,
// and the multicolour codes of all its candidates are tried together through a
// trie over pair choices: the sets whose earlier pairs took the same colour
// share one evaluation of the next pair against all sixteen colours.
#include "encoder/fast_search.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "colour/palette.h"
#include "encoder/cell.h"
#include "encoder/line.h"

namespace {

constexpr std::int64_t kNoBound = std::numeric_limits<std::int64_t>::max();
constexpr int kCellColours = kCellCodes - kMulticolourFlag;  // 8: cell colours 0..7

inline std::int64_t distance(std::int32_t dr, std::int32_t dg, std::int32_t db) {
    return 299 * std::int64_t{dr} * dr + 587 * std::int64_t{dg} * dg + 114 * std::int64_t{db} * db;
}

void load_cells(FastSearch* search, RowTable linear, int line, const ErrorRow* current) {
    const int direction = line_direction(line);
    const std::int32_t* row = linear_row(linear, static_cast<std::uint32_t>(line));
    for (int step = 0; step < kCells; ++step) {
        const int cell = direction > 0 ? step : kCells - 1 - step;
        CellPixels& pixels = search->cells[step];
        for (int visit = 0; visit < kCellWidth; ++visit) {
            const int column = cell * kCellWidth + (direction > 0 ? visit : kCellWidth - 1 - visit);
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                pixels.linear[visit][c] = row[kChannels * column + c];
                pixels.entry[visit][c] = current->entry[column + 1][c];
            }
        }
    }
}

// One hires code from a carry; false once its error reaches `bound`, where it
// can no longer win.
bool hires_cell(const CellPixels& pixels, const std::int32_t* carry_in, int background, int colour,
                std::int64_t bound, std::int64_t* error, std::int32_t* carry_out) {
    const std::int32_t* pb = LinearPalette[background];
    const std::int32_t* pc = LinearPalette[colour];
    std::int32_t carry[kChannels] = {carry_in[0], carry_in[1], carry_in[2]};
    std::int64_t total = 0;
    for (int visit = 0; visit < kCellWidth; ++visit) {
        std::int32_t v[kChannels];
        for (std::uint32_t c = 0; c < kChannels; ++c)
            v[c] = adjusted_value(pixels.linear[visit][c], pixels.entry[visit][c] + carry[c]);
        const std::int64_t db = distance(v[0] - pb[0], v[1] - pb[1], v[2] - pb[2]);
        const std::int64_t dc = distance(v[0] - pc[0], v[1] - pc[1], v[2] - pc[2]);
        const std::int32_t* chosen = dc < db ? pc : pb;
        total += dc < db ? dc : db;
        if (total >= bound) return false;
        for (std::uint32_t c = 0; c < kChannels; ++c) carry[c] = 7 * (v[c] - chosen[c]);
    }
    *error = total;
    std::memcpy(carry_out, carry, sizeof carry);
    return true;
}

// The pair errors of one node against all sixteen colours, and the carry
// each colour hands to the next pair.
struct PairResults {
    double error[kPaletteSize];
    std::int32_t carry[kChannels][kPaletteSize];
};

// The palette by channel, for loops over the sixteen colours.
struct PaletteColumns {
    std::int32_t channel[kChannels][kPaletteSize];
};

PaletteColumns palette_columns() {
    PaletteColumns columns;
    for (int colour = 0; colour < kPaletteSize; ++colour)
        for (std::uint32_t c = 0; c < kChannels; ++c) columns.channel[c][colour] = LinearPalette[colour][c];
    return columns;
}

// Sixteen lanes, one per colour; the compiler splits them into whatever
// vector width the target has.
typedef std::int32_t Lanes16 __attribute__((vector_size(kPaletteSize * sizeof(std::int32_t))));
typedef double Doubles16 __attribute__((vector_size(kPaletteSize * sizeof(double))));

constexpr double kWeights[kChannels] = {299.0, 587.0, 114.0};

// Pair errors are whole numbers far below 2^53, so double arithmetic is
// exact in any order. All sixteen colours are evaluated side by side; where
// the processor has AVX2 the wider version is picked at run time.
__attribute__((target_clones("avx2", "default"))) void evaluate_pair(const std::int32_t* v1,
                                                                     const std::int32_t* linear2,
                                                                     const std::int32_t* entry2,
                                                                     const PaletteColumns& palette,
                                                                     PairResults* results) {
    Doubles16 error = {};
    const Lanes16 zero = {}, top = zero + kLinearMax;
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        Lanes16 p;
        std::memcpy(&p, palette.channel[c], sizeof p);
        const Lanes16 d1 = v1[c] - p;
        Lanes16 v2 = linear2[c] + ((entry2[c] + 7 * d1 + 8) >> 4);
        v2 = v2 < zero ? zero : v2;
        v2 = v2 > top ? top : v2;
        const Lanes16 d2 = v2 - p;
        const Lanes16 carry = 7 * d2;
        std::memcpy(results->carry[c], &carry, sizeof carry);
        const Doubles16 f1 = __builtin_convertvector(d1, Doubles16), f2 = __builtin_convertvector(d2, Doubles16);
        error += kWeights[c] * (f1 * f1 + f2 * f2);
    }
    std::memcpy(results->error, &error, sizeof error);
}

constexpr std::uint64_t kAllCellColours = 0x0101010101010101u;  // one bit per byte: row (c, 0) for every c

struct TrieContext {
    FastSearch* search;
    const CellPixels* pixels;
    const PaletteColumns* palette;
    int background;
    std::int64_t bound;  // the group's best hires error: a multicolour code must beat it
};

// The (cell colour, border, auxiliary) triples that reach one node of the
// pair trie: bit 8c + b of column[a] is cell colour c with candidate (b, a).
struct TrieNode {
    std::uint64_t column[kAuxiliaries];
};

constexpr int row_bit(int cell_colour, int border) { return cell_colour * kBorders + border; }

void multicolour_leaf(FastSearch* search, const TrieNode& node, std::int64_t error, const std::int32_t* carry) {
    for (int auxiliary = 0; auxiliary < kAuxiliaries; ++auxiliary)
        for (std::uint64_t bits = node.column[auxiliary]; bits; bits &= bits - 1) {
            const int row = __builtin_ctzll(bits);
            const int candidate = (row % kBorders) * kAuxiliaries + auxiliary;
            const int code = kMulticolourFlag + row / kBorders;
            if (error < search->cell_error[candidate] ||
                (error == search->cell_error[candidate] && code < search->cell_code[candidate])) {
                search->cell_error[candidate] = error;
                search->cell_code[candidate] = code;
                std::memcpy(search->cell_carry[candidate], carry, sizeof search->cell_carry[candidate]);
            }
        }
}

// Pair `pair` of the cell for the triples of `node`, which all reach it with
// `carry` and `error` so far. A triple takes the first of background, cell
// colour, border, auxiliary with the smallest pair error. Call t the first
// best of the first three: it depends on the row (cell colour, border) alone,
// and the auxiliary a wins only when strictly better than t. So the child of
// colour x holds the rows whose t is x, for the auxiliaries not better than
// x, and in column x also the rows whose t is worse than x.
void multicolour_node(const TrieContext& context, int pair, const std::int32_t* carry, std::int64_t error,
                      const TrieNode& node) {
    if (pair == kPairs) {
        multicolour_leaf(context.search, node, error, carry);
        return;
    }
    const CellPixels& pixels = *context.pixels;
    const int first = 2 * pair, second = first + 1;
    std::int32_t v1[kChannels];
    for (std::uint32_t c = 0; c < kChannels; ++c)
        v1[c] = adjusted_value(pixels.linear[first][c], pixels.entry[first][c] + carry[c]);
    PairResults results;
    evaluate_pair(v1, pixels.linear[second], pixels.entry[second], *context.palette, &results);
    const double* pair_error = results.error;

    const double budget = static_cast<double>(context.bound - error);
    unsigned viable = 0;
    for (int colour = 0; colour < kPaletteSize; ++colour)
        viable |= static_cast<unsigned>(pair_error[colour] < budget) << colour;
    if (!viable) return;

    std::uint64_t rows_choosing[kPaletteSize] = {};
    const int background = context.background;
    for (int cell_colour = 0; cell_colour < kCellColours; ++cell_colour) {
        const int first_two = pair_error[cell_colour] < pair_error[background] ? cell_colour : background;
        unsigned borders_better = 0;
        for (int border = 0; border < kBorders; ++border)
            borders_better |= static_cast<unsigned>(pair_error[border] < pair_error[first_two]) << border;
        rows_choosing[first_two] |= std::uint64_t{~borders_better & 0xFFu} << row_bit(cell_colour, 0);
        for (unsigned bits = borders_better; bits; bits &= bits - 1) {
            const int border = __builtin_ctz(bits);
            rows_choosing[border] |= std::uint64_t{1} << row_bit(cell_colour, border);
        }
    }

    // Only the viable colours need their exact order: every other colour is
    // worse than all of them. Sort them, then walk from the worst upwards,
    // gathering the rows and auxiliaries that each one beats.
    int order[kPaletteSize];
    int viable_count = 0;
    std::uint64_t rows_of_rest = 0;
    for (int colour = 0; colour < kPaletteSize; ++colour) {
        if (!(viable >> colour & 1)) {
            rows_of_rest |= rows_choosing[colour];
            continue;
        }
        int at = viable_count++;
        while (at > 0 && pair_error[order[at - 1]] > pair_error[colour]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = colour;
    }
    std::uint64_t rows_worse_of[kPaletteSize];
    unsigned not_better_of[kPaletteSize];
    std::uint64_t rows_worse = rows_of_rest;
    unsigned worse = ~viable & 0xFFFFu;
    for (int end = viable_count; end > 0;) {
        int start = end - 1;
        while (start > 0 && pair_error[order[start - 1]] == pair_error[order[end - 1]]) --start;
        unsigned tied = 0;
        std::uint64_t tied_rows = 0;
        for (int k = start; k < end; ++k) {
            tied |= 1u << order[k];
            tied_rows |= rows_choosing[order[k]];
        }
        for (int k = start; k < end; ++k) {
            rows_worse_of[order[k]] = rows_worse;
            not_better_of[order[k]] = worse | tied;
        }
        rows_worse |= tied_rows;
        worse |= tied;
        end = start;
    }

    for (int rank = 0; rank < viable_count; ++rank) {
        const int colour = order[rank];
        if (!rows_choosing[colour] && !node.column[colour]) continue;
        const double own = pair_error[colour];
        const std::uint64_t rows_worse = rows_worse_of[colour];
        const unsigned not_better = not_better_of[colour];
        TrieNode child;
        std::uint64_t any = 0;
        for (int auxiliary = 0; auxiliary < kAuxiliaries; ++auxiliary) {
            const std::uint64_t keep = 0 - static_cast<std::uint64_t>(not_better >> auxiliary & 1);
            child.column[auxiliary] = node.column[auxiliary] & rows_choosing[colour] & keep;
            any |= child.column[auxiliary];
        }
        child.column[colour] |= node.column[colour] & rows_worse;
        any |= child.column[colour];
        if (!any) continue;
        const std::int32_t carry_out[kChannels] = {results.carry[0][colour], results.carry[1][colour],
                                                   results.carry[2][colour]};
        multicolour_node(context, pair + 1, carry_out, error + static_cast<std::int64_t>(own), child);
    }
}

// Groups the live candidates by what the next cell sees of their carry: the
// adjusted value of its first pixel. Carries that round or clamp alike give
// the same cell results.
int group_by_first_pixel(FastSearch* search, const CellPixels& pixels) {
    int members = 0;
    for (int candidate = 0; candidate < kLineCandidates; ++candidate) {
        if (!search->alive[candidate]) continue;
        std::uint64_t key = 0;
        for (std::uint32_t c = 0; c < kChannels; ++c)
            key = key << 16 |
                  static_cast<std::uint64_t>(adjusted_value(pixels.linear[0][c], pixels.entry[0][c] + search->carry[candidate][c]));
        search->group_key[members] = key << 8 | static_cast<std::uint64_t>(candidate);
        ++members;
    }
    std::sort(search->group_key, search->group_key + members);
    int groups = 0;
    for (int n = 0; n < members; ++n) {
        search->group_members[n] = static_cast<std::int32_t>(search->group_key[n] & 0xFF);
        if (n == 0 || search->group_key[n - 1] >> 8 != search->group_key[n] >> 8) search->group_start[groups++] = n;
    }
    search->group_start[groups] = members;
    return groups;
}

void search_cell(FastSearch* search, const CellPixels& pixels, const PaletteColumns& palette, int background,
                 const std::int32_t* members, int count) {
    const std::int32_t* carry = search->carry[members[0]];
    std::int64_t best = kNoBound;
    int best_code = 0;
    std::int32_t best_carry[kChannels] = {};
    for (int colour = 0; colour < kCellColours; ++colour) {
        std::int64_t error;
        std::int32_t out[kChannels];
        if (hires_cell(pixels, carry, background, colour, best, &error, out)) {
            best = error;
            best_code = colour;
            std::memcpy(best_carry, out, sizeof out);
        }
    }
    // Every candidate of the group, with every cell colour.
    TrieNode root{};
    for (int n = 0; n < count; ++n) {
        const int candidate = members[n];
        search->cell_error[candidate] = best;
        search->cell_code[candidate] = best_code;
        std::memcpy(search->cell_carry[candidate], best_carry, sizeof best_carry);
        root.column[candidate % kAuxiliaries] |= kAllCellColours << (candidate / kAuxiliaries);
    }
    const TrieContext context{search, &pixels, &palette, background, best};
    multicolour_node(context, 0, carry, 0, root);
}

}  // namespace

namespace {

// The best line colours so far, compared as (error, place in the literal
// search order) so that a tie still goes to the candidate tried first there.
struct LineBest {
    std::int64_t error;
    int order;  // background * 128 + border * 16 + auxiliary
};

bool beats(std::int64_t error, int order, const LineBest& best) {
    return error < best.error || (error == best.error && order < best.order);
}

// Walks the line with every candidate of `background`, dropping each as soon
// as it can no longer beat `best`, and makes the best survivor the new best.
void search_background(FastSearch* search, const PaletteColumns& palette, int background, LineBest* best) {
    for (int candidate = 0; candidate < kLineCandidates; ++candidate) {
        search->total[candidate] = 0;
        std::memset(search->carry[candidate], 0, sizeof search->carry[candidate]);
        search->alive[candidate] = true;
    }
    const int first_order = background * kLineCandidates;
    for (int step = 0; step < kCells; ++step) {
        const int groups = group_by_first_pixel(search, search->cells[step]);
        if (groups == 0) return;
        for (int g = 0; g < groups; ++g)
            search_cell(search, search->cells[step], palette, background,
                        search->group_members + search->group_start[g],
                        search->group_start[g + 1] - search->group_start[g]);
        // Errors only grow, so a candidate whose partial error no longer beats
        // the best cannot win.
        for (int n = 0; n < search->group_start[groups]; ++n) {
            const int candidate = search->group_members[n];
            search->total[candidate] += search->cell_error[candidate];
            std::memcpy(search->carry[candidate], search->cell_carry[candidate], sizeof search->carry[candidate]);
            if (!beats(search->total[candidate], first_order + candidate, *best)) search->alive[candidate] = false;
        }
    }
    for (int candidate = 0; candidate < kLineCandidates; ++candidate)
        if (search->alive[candidate] && beats(search->total[candidate], first_order + candidate, *best))
            *best = LineBest{search->total[candidate], first_order + candidate};
}

}  // namespace

LineColours fast_line_colours(FastSearch* search, RowTable linear, int line, const ErrorRow* current) {
    load_cells(search, linear, line, current);
    const PaletteColumns palette = palette_columns();
    LineBest best{kNoBound, kBackgrounds * kLineCandidates};
    for (int background = 0; background < kBackgrounds; ++background)
        search_background(search, palette, background, &best);
    const int candidate = best.order % kLineCandidates;
    return LineColours{best.order / kLineCandidates, candidate / kAuxiliaries, candidate % kAuxiliaries};
}
