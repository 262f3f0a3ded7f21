// The search at dither strength 0 (fast_search_kernel.h). No pixel reads any
// error then: each pixel takes the candidate nearest to it and each
// multicolour pair the one with the least sum of distances to its two
// pixels, so a cell's error depends on the cell and the line colours alone,
// not on the cells before it, and nothing carries from one cell to the next.
// Every candidate's line error is then worked out in full as the sum of its
// cells' least, the sixteen auxiliaries side by side, and the least line
// error wins, ties to the first candidate in the literal order; the codes of
// the winner are the lowest of each cell's least. Distances are whole
// numbers far below 2^53, so the sums are exact in any order.
#pragma once

#include <cstdint>
#include <cstring>

#include "colour/palette.h"
#include "encoder/fast_search_state.h"
#include "encoder/fast_search_vectors.h"
#include "encoder/records.h"
#include "encoder/scan.h"

namespace VICLINE_KERNEL_NAMESPACE {
namespace {

constexpr int kAuxiliaryQuarters = kAuxiliaries / 4;

inline double nearer(double a, double b) { return b < a ? b : a; }

// Fills the pair and hires errors of the line's cells, in scan order.
void load_nearest(NearestLine* nearest, const std::int32_t* row, int line, const PaletteColumns& palette) {
    const int direction = line_direction(line);
    for (int step = 0; step < kCells; ++step) {
        const int cell = cell_at_step(line, step);
        double distance[kCellWidth][kPaletteSize];
        for (int visit = 0; visit < kCellWidth; ++visit) {
            const std::int32_t* pixel = row + kChannels * (cell * kCellWidth + pixel_at_visit(direction, visit));
            for (int colour = 0; colour < kPaletteSize; ++colour) {
                double sum = 0.0;
                for (std::uint32_t c = 0; c < kChannels; ++c) {
                    const double d = pixel[c] - palette.channel[c][colour];
                    sum += kDistanceWeights[c] * (d * d);
                }
                distance[visit][colour] = sum;
            }
        }
        for (int pair = 0; pair < kPairs; ++pair)
            for (int colour = 0; colour < kPaletteSize; ++colour) {
                nearest->pair[step][pair][colour] = distance[2 * pair][colour] + distance[2 * pair + 1][colour];
                for (double& lane : nearest->spread[step][pair][colour]) lane = nearest->pair[step][pair][colour];
            }
        for (int background = 0; background < kBackgrounds; ++background)
            for (int colour = 0; colour < kCellColours; ++colour) {
                double sum = 0.0;
                for (int visit = 0; visit < kCellWidth; ++visit)
                    sum += nearer(distance[visit][background], distance[visit][colour]);
                nearest->hires[step][background][colour] = sum;
            }
    }
}

// Adds each cell's least error to the line error of every candidate of
// `background`. A multicolour code takes, pair by pair, the nearest of the
// background, its cell colour, the border and the auxiliary; its cell colour
// and the border play the same part, so each unordered two of them is
// worked out once and counts for both.
void add_nearest_cells(NearestLine* nearest, int background) {
    static_assert(sizeof(Doubles4) == sizeof(double) * kNearestLanes);
    for (int step = 0; step < kCells; ++step) {
        const double(&pairs)[kPairs][kPaletteSize] = nearest->pair[step];
        const auto& spread = nearest->spread[step];
        double hires = nearest->hires[step][background][0];
        for (int colour = 1; colour < kCellColours; ++colour)
            hires = nearer(hires, nearest->hires[step][background][colour]);
        Doubles4 least[kBorders][kAuxiliaryQuarters];
        for (auto& border : least)
            for (Doubles4& quarter : border) quarter = Doubles4{} + hires;
        Doubles4 auxiliary[kPairs][kAuxiliaryQuarters];
        for (int pair = 0; pair < kPairs; ++pair)
            for (int quarter = 0; quarter < kAuxiliaryQuarters; ++quarter)
                load_doubles(pairs[pair] + 4 * quarter, auxiliary[pair][quarter]);
        for (int border = 0; border < kBorders; ++border) {
            Doubles4 two[kPairs];  // the nearer of the background and the border
            for (int pair = 0; pair < kPairs; ++pair) {
                Doubles4 other;
                load_doubles(spread[pair][background], two[pair]);
                load_doubles(spread[pair][border], other);
                set_min(two[pair], other);
            }
            for (int colour = border; colour < kCellColours; ++colour) {
                Doubles4 three[kPairs];
                for (int pair = 0; pair < kPairs; ++pair) {
                    load_doubles(spread[pair][colour], three[pair]);
                    set_min(three[pair], two[pair]);
                }
                for (int quarter = 0; quarter < kAuxiliaryQuarters; ++quarter) {
                    Doubles4 sum = {};
                    for (int pair = 0; pair < kPairs; ++pair) {
                        Doubles4 taken = auxiliary[pair][quarter];
                        set_min(taken, three[pair]);
                        sum += taken;
                    }
                    set_min(least[border][quarter], sum);
                    set_min(least[colour][quarter], sum);
                }
            }
        }
        for (int border = 0; border < kBorders; ++border) {
            double* total = nearest->total[background][border];
            for (int quarter = 0; quarter < kAuxiliaryQuarters; ++quarter) {
                Doubles4 sum;
                load_doubles(total + 4 * quarter, sum);
                sum += least[border][quarter];
                store_doubles(sum, total + 4 * quarter);
            }
        }
    }
}

// The lowest code with the least error of the cell at `step` for `colours`.
std::uint8_t nearest_code(const NearestLine& nearest, int step, LineColours colours) {
    int best_code = 0;
    double best = nearest.hires[step][colours.background][0];
    for (int code = 1; code < kCellCodes; ++code) {
        const int colour = code & (kMulticolourFlag - 1);
        double error;
        if (code & kMulticolourFlag) {
            error = 0.0;
            for (const double(&pair)[kPaletteSize] : nearest.pair[step])
                error += nearer(nearer(pair[colours.background], pair[colour]),
                                nearer(pair[colours.border], pair[colours.auxiliary]));
        } else {
            error = nearest.hires[step][colours.background][colour];
        }
        if (error < best) {
            best = error;
            best_code = code;
        }
    }
    return static_cast<std::uint8_t>(best_code);
}

// The line choice at strength 0 for `line`, whose pixels are `row`, in the
// colours `palette`.
LineChoice nearest_line_choice(NearestLine* nearest, const std::int32_t* row, int line, const PaletteColumns& palette) {
    load_nearest(nearest, row, line, palette);
    std::memset(nearest->total, 0, sizeof nearest->total);
    LineChoice choice{};
    double best = 0.0;
    bool found = false;
    for (int background = 0; background < kBackgrounds; ++background) {
        add_nearest_cells(nearest, background);
        for (int border = 0; border < kBorders; ++border)
            for (int auxiliary = 0; auxiliary < kAuxiliaries; ++auxiliary) {
                const double total = nearest->total[background][border][auxiliary];
                if (!found || total < best) {
                    found = true;
                    best = total;
                    choice.colours = LineColours{background, border, auxiliary};
                }
            }
    }
    for (int step = 0; step < kCells; ++step)
        choice.codes[cell_at_step(line, step)] = nearest_code(*nearest, step, choice.colours);
    return choice;
}

}  // namespace
}  // namespace VICLINE_KERNEL_NAMESPACE
