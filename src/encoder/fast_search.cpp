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

constexpr double kWeights[kChannels] = {299.0, 587.0, 114.0};

// Pair errors are whole numbers far below 2^53, so double arithmetic is
// exact in any order; the loop over the colours vectorises, and where the
// processor has AVX2 the wider version is picked at run time.
__attribute__((target_clones("avx2", "default"))) void evaluate_pair(const std::int32_t* v1,
                                                                     const std::int32_t* linear2,
                                                                     const std::int32_t* entry2,
                                                                     const PaletteColumns& palette,
                                                                     PairResults* results) {
    for (int colour = 0; colour < kPaletteSize; ++colour) results->error[colour] = 0.0;
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        const std::int32_t* p = palette.channel[c];
        for (int colour = 0; colour < kPaletteSize; ++colour) {
            const std::int32_t d1 = v1[c] - p[colour];
            std::int32_t v2 = linear2[c] + ((entry2[c] + 7 * d1 + 8) >> 4);
            v2 = v2 < 0 ? 0 : (v2 > kLinearMax ? kLinearMax : v2);
            const std::int32_t d2 = v2 - p[colour];
            results->carry[c][colour] = 7 * d2;
            const double f1 = d1, f2 = d2;
            results->error[colour] += kWeights[c] * (f1 * f1 + f2 * f2);
        }
    }
}

// The colours whose pair error is strictly below that of `colour`.
unsigned colours_below(const double* error, int colour) {
    unsigned below = 0;
    for (int other = 0; other < kPaletteSize; ++other) below |= static_cast<unsigned>(error[other] < error[colour]) << other;
    return below;
}

struct TrieContext {
    FastSearch* search;
    const CellPixels* pixels;
    const PaletteColumns* palette;
    int background;
    std::int64_t bound;  // the group's best hires error: a multicolour code must beat it
};

// The candidates that reach one node of the pair trie, per cell colour.
struct TrieNode {
    CandidateMask mask[kCellColours];
    std::uint8_t colours;  // bit c: mask[c] is not empty
};

void multicolour_leaf(FastSearch* search, const TrieNode& node, std::int64_t error, const std::int32_t* carry) {
    for (int colour = 0; colour < kCellColours; ++colour) {
        if (!(node.colours >> colour & 1)) continue;
        const int code = kMulticolourFlag + colour;
        for (int border = 0; border < kBorders; ++border)
            for (unsigned bits = node.mask[colour].row[border]; bits; bits &= bits - 1) {
                const int candidate = border * kAuxiliaries + __builtin_ctz(bits);
                if (error < search->cell_error[candidate] ||
                    (error == search->cell_error[candidate] && code < search->cell_code[candidate])) {
                    search->cell_error[candidate] = error;
                    search->cell_code[candidate] = code;
                    std::memcpy(search->cell_carry[candidate], carry, sizeof search->cell_carry[candidate]);
                }
            }
    }
}

struct Children {
    TrieNode node[kPaletteSize];
    std::uint16_t touched;  // bit x: node[x] has been cleared and holds candidates
    std::uint16_t viable;   // bit x: taking colour x still leaves the bound unreached
};

void add_to_child(Children* children, int colour, int cell_colour, int border, unsigned bits) {
    if (!bits || !(children->viable >> colour & 1)) return;
    TrieNode& child = children->node[colour];
    if (!(children->touched >> colour & 1)) {
        std::memset(&child, 0, sizeof child);
        children->touched = static_cast<std::uint16_t>(children->touched | 1u << colour);
    }
    child.mask[cell_colour].row[border] = static_cast<std::uint16_t>(child.mask[cell_colour].row[border] | bits);
    child.colours = static_cast<std::uint8_t>(child.colours | 1u << cell_colour);
}

// Pair `pair` of the cell for the candidates of `node`, which all reach it
// with `carry` and `error` so far. Each (candidate, cell colour) takes the
// first of background, cell colour, border, auxiliary with the smallest pair
// error; whole rows of candidates are routed at once by comparing against the
// colours that beat the better of background and cell colour.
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

    PairResults pair_results;
    evaluate_pair(v1, pixels.linear[second], pixels.entry[second], *context.palette, &pair_results);
    const double* pair_error = pair_results.error;
    Children children;
    children.touched = 0;
    children.viable = 0;
    const double budget = static_cast<double>(context.bound - error);
    for (int colour = 0; colour < kPaletteSize; ++colour)
        if (pair_error[colour] < budget) children.viable = static_cast<std::uint16_t>(children.viable | 1u << colour);
    if (!children.viable) return;
    unsigned below[kPaletteSize];
    std::uint16_t known = 0;
    auto beaten = [&](int colour) {
        if (!(known >> colour & 1)) {
            below[colour] = colours_below(pair_error, colour);
            known = static_cast<std::uint16_t>(known | 1u << colour);
        }
        return below[colour];
    };

    const int background = context.background;
    for (int colour = 0; colour < kCellColours; ++colour) {
        if (!(node.colours >> colour & 1)) continue;
        const int first_two = pair_error[colour] < pair_error[background] ? colour : background;
        const unsigned beat_first_two = beaten(first_two);
        for (int border = 0; border < kBorders; ++border) {
            const unsigned row = node.mask[colour].row[border];
            if (!row) continue;
            // The auxiliaries that beat the better of the two earlier
            // candidates of this row take their own colour; the rest stay.
            const bool border_wins = beat_first_two >> border & 1;
            const int stay_colour = border_wins ? border : first_two;
            const unsigned beaten_by = border_wins ? beaten(border) : beat_first_two;
            add_to_child(&children, stay_colour, colour, border, row & ~beaten_by);
            for (unsigned bits = row & beaten_by; bits; bits &= bits - 1) {
                const int auxiliary = __builtin_ctz(bits);
                add_to_child(&children, auxiliary, colour, border, 1u << auxiliary);
            }
        }
    }
    for (unsigned bits = children.touched; bits; bits &= bits - 1) {
        const int colour = __builtin_ctz(bits);
        const std::int32_t carry_out[kChannels] = {pair_results.carry[0][colour], pair_results.carry[1][colour],
                                                   pair_results.carry[2][colour]};
        multicolour_node(context, pair + 1, carry_out, error + static_cast<std::int64_t>(pair_error[colour]),
                         children.node[colour]);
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
    TrieNode root{};
    for (int n = 0; n < count; ++n) {
        const int candidate = members[n];
        search->cell_error[candidate] = best;
        search->cell_code[candidate] = best_code;
        std::memcpy(search->cell_carry[candidate], best_carry, sizeof best_carry);
        const int border = candidate / kAuxiliaries;
        for (int colour = 0; colour < kCellColours; ++colour)
            root.mask[colour].row[border] =
                static_cast<std::uint16_t>(root.mask[colour].row[border] | 1u << (candidate % kAuxiliaries));
    }
    root.colours = 0xFF;
    const TrieContext context{search, &pixels, &palette, background, best};
    multicolour_node(context, 0, carry, 0, root);
}

}  // namespace

LineColours fast_line_colours(FastSearch* search, RowTable linear, int line, const ErrorRow* current) {
    load_cells(search, linear, line, current);
    const PaletteColumns palette = palette_columns();
    std::int64_t line_best = kNoBound;
    LineColours best_colours{0, 0, 0};
    for (int background = 0; background < kBackgrounds; ++background) {
        for (int candidate = 0; candidate < kLineCandidates; ++candidate) {
            search->total[candidate] = 0;
            std::memset(search->carry[candidate], 0, sizeof search->carry[candidate]);
            search->alive[candidate] = true;
        }
        for (int step = 0; step < kCells; ++step) {
            const int groups = group_by_first_pixel(search, search->cells[step]);
            if (groups == 0) break;
            for (int g = 0; g < groups; ++g)
                search_cell(search, search->cells[step], palette, background, search->group_members + search->group_start[g],
                            search->group_start[g + 1] - search->group_start[g]);
            // Candidates of an earlier background come first, so a later one
            // must be strictly better to win.
            for (int n = 0; n < search->group_start[groups]; ++n) {
                const int candidate = search->group_members[n];
                search->total[candidate] += search->cell_error[candidate];
                std::memcpy(search->carry[candidate], search->cell_carry[candidate], sizeof search->carry[candidate]);
                if (search->total[candidate] >= line_best) search->alive[candidate] = false;
            }
        }
        for (int candidate = 0; candidate < kLineCandidates; ++candidate)
            if (search->alive[candidate] && search->total[candidate] < line_best) {
                line_best = search->total[candidate];
                best_colours = LineColours{background, candidate / kAuxiliaries, candidate % kAuxiliaries};
            }
    }
    return best_colours;
}
