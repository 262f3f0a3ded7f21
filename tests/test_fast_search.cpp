// The fast line colour search against the literal one. For lines of many
// kinds (black, white, noise, smooth ramps, palette colours only and flat
// colours, which make exact ties between candidates common, midpoints of two
// palette colours, which tie two colours exactly, lines that tie multicolour
// codes of one candidate or a hires pixel between background and cell colour,
// extremes that hit the clamps, and stripes of palette colours on the
// multicolour pairs, across them and one pixel wide, the hardest lines for
// the search: most candidates stay close to the best to the end, split into
// many classes, and their multicolour codes beat their hires ones by far) and
// incoming error rows from none to the largest that can occur, the baseline
// build of the search kernel must choose exactly the literal line colours and
// cell codes:
// committing them must leave exactly the literal record, preview row and
// error rows. The widest build must choose what the baseline build chooses;
// where the processor has no wider build its tests are skipped. The whole
// pictures of the golden cases and the stress pictures are held to their
// expected outputs with each build, on the caller's thread alone and with
// 2, 3, 4 and 8 threads, as are searches whose threads could not all be
// started, whose thread count changes, or that run at once; and the bounds
// that let the search give up on a path are held to the exhaustive least
// error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <algorithm>
#include <limits>

#include "colour/palette.h"
#include "encoder/cell.h"
#include "encoder/fast_search.h"
#include "encoder/line_share.h"
#include "encoder/line.h"
#include "encoder/picture.h"
#include "encoder/records.h"
#include "encoder/scan.h"
#include "encoder/work_team.h"
#include "fake_heap.h"
#include "support/image.h"
#include "image/pnm.h"
#include "output/data_files.h"
#include "palette_fixtures.h"
#include "search_probe.h"
#include "support.h"

namespace {

enum LineKind {
    BLACK,
    WHITE,
    NOISE,
    RAMP,
    PALETTE_ONLY,
    FLAT_PALETTE,
    MIDPOINTS,
    TIED_CODES,
    HIRES_TIES,
    EXTREMES,
    STRIPES_ON_PAIRS,
    STRIPES_ACROSS_PAIRS,
    STRIPES_ONE_PIXEL
};
enum ErrorKind { NO_ERROR, SMALL_ERROR, LARGEST_ERROR };

struct Case {
    LineKind line_kind;
    ErrorKind error_kind;
    unsigned seed;
};

// A largest incoming entry: nine times a full-scale error from the line above.
constexpr std::int32_t kLargestEntry = 9 * 65535;

struct Workspace {
    RowTable linear = nullptr;
    Image* preview = nullptr;
    FastSearch* search = nullptr;
    std::vector<LineRecord> records = std::vector<LineRecord>(kLines);
    int strength = kFullStrength;  // the dither strength of the literal encodes
    Workspace() {
        linear = linear_image_create();
        preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
        search = fast_search_create();
    }
    ~Workspace() {
        fast_search_destroy(search);
        rows_destroy(linear);
        image_destroy(preview);
    }
    PictureBuffers buffers() { return PictureBuffers{linear, records.data(), preview, strength}; }
};

// Pairs of palette colours whose channel sums are all even: a pixel at their
// midpoint is exactly as far from one as from the other.
constexpr int kEvenPairs[][2] = {{0, 2}, {1, 6},  {1, 8},  {1, 14},  {3, 7},  {4, 9},
                                 {6, 8}, {6, 14}, {8, 14}, {10, 15}, {12, 13}};

// Cells whose first three pairs in scan order are exactly colours 8 and 14
// (both), and whose last pair is the midpoint of 14 and cell colour 6. With
// background 8 and auxiliary 14 two multicolour codes of a candidate then tie
// exactly along different paths: cell colour 6 takes the midpoint, and a
// worse cell colour leaves it to the auxiliary. The lower code must win.
constexpr int kTiedBackground = 8, kTiedCell = 6, kTiedAuxiliary = 14;

void fill_tied_line(std::int32_t* row, int line, std::mt19937& random) {
    const int direction = line_direction(line);
    for (int cell = 0; cell < kCells; ++cell) {
        const int odd_one = static_cast<int>(random() % 3), most = static_cast<int>(random() % 2);
        for (int visit = 0; visit < kCellWidth; ++visit) {
            const int pair = visit / 2;
            const int x = cell * kCellWidth + pixel_at_visit(direction, visit);
            const int colour = (pair == odd_one) != (most == 1) ? kTiedAuxiliary : kTiedBackground;
            for (std::uint32_t c = 0; c < kChannels; ++c)
                row[kChannels * x + c] =
                    pair == kPairs - 1
                        ? (default_palette().linear[kTiedCell][c] + default_palette().linear[kTiedAuxiliary][c]) / 2
                        : default_palette().linear[colour][c];
        }
    }
}

// Cells whose first pixel in scan order lies exactly halfway between black and
// red, and whose other pixels are black or red. With background black and
// hires cell colour red the first pixel ties and must take the background;
// the pixels after it, which are not midpoints, then turn the carry of the
// wrong choice into a different cell error.
constexpr int kTieBackground = 0, kTieCell = 2;

void fill_hires_tie_line(std::int32_t* row, int line, std::mt19937& random) {
    const int direction = line_direction(line);
    for (int cell = 0; cell < kCells; ++cell)
        for (int visit = 0; visit < kCellWidth; ++visit) {
            const int x = cell * kCellWidth + pixel_at_visit(direction, visit);
            const int colour = (random() & 1) ? kTieCell : kTieBackground;
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                const std::int32_t midpoint =
                    (default_palette().linear[kTieBackground][c] + default_palette().linear[kTieCell][c]) / 2;
                row[kChannels * x + c] = visit == 0 ? midpoint : default_palette().linear[colour][c];
            }
        }
}

void fill_line(std::int32_t* row, int line, LineKind kind, std::mt19937& random) {
    if (kind == TIED_CODES) {
        fill_tied_line(row, line, random);
        return;
    }
    if (kind == HIRES_TIES) {
        fill_hires_tie_line(row, line, random);
        return;
    }
    std::uniform_int_distribution<std::int32_t> sample(0, 65535), colour(0, kPaletteSize - 1);
    std::uniform_int_distribution<int> pair(0, static_cast<int>(std::size(kEvenPairs)) - 1);
    const int flat = colour(random);
    // Stripes cycle through the palette from a colour of their own.
    const auto stripe = [flat](std::uint32_t x, std::uint32_t width, std::uint32_t shift) {
        return static_cast<int>((x + shift) / width + static_cast<std::uint32_t>(flat)) % kPaletteSize;
    };
    for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
        const int* ends = kEvenPairs[pair(random)];
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            std::int32_t& v = row[kChannels * x + c];
            switch (kind) {
                case BLACK: v = 0; break;
                case WHITE: v = default_palette().linear[kPaletteWhite][c]; break;  // a white picture, scaled
                case NOISE: v = sample(random) % (default_palette().linear[kPaletteWhite][c] + 1); break;
                case RAMP: v = static_cast<std::int32_t>((x * 541 + c * 9000 + random() % 700) % 47000); break;
                case PALETTE_ONLY: v = default_palette().linear[colour(random)][c]; break;
                case FLAT_PALETTE: v = default_palette().linear[flat][c]; break;
                case MIDPOINTS:
                    v = (default_palette().linear[ends[0]][c] + default_palette().linear[ends[1]][c]) / 2;
                    break;
                case TIED_CODES:
                case HIRES_TIES: break;  // filled above
                case EXTREMES: v = (random() & 1) ? 65535 : 0; break;
                case STRIPES_ON_PAIRS: v = default_palette().linear[stripe(x, 2, 0)][c]; break;
                case STRIPES_ACROSS_PAIRS: v = default_palette().linear[stripe(x, 2, 1)][c]; break;
                case STRIPES_ONE_PIXEL: v = default_palette().linear[stripe(x, 1, 0)][c]; break;
            }
        }
    }
}

void fill_errors(ErrorRow* row, ErrorKind kind, std::mt19937& random) {
    const std::int32_t reach = kind == NO_ERROR ? 0 : kind == SMALL_ERROR ? 4000 : kLargestEntry;
    std::uniform_int_distribution<std::int32_t> entry(-reach, reach);
    for (auto& e : row->entry)
        for (std::int32_t& v : e) v = entry(random);
}

std::string describe(const Case& c) {
    static const char* lines[] = {"black",
                                  "white",
                                  "noise",
                                  "ramp",
                                  "palette-only",
                                  "flat-palette",
                                  "midpoints",
                                  "tied-codes",
                                  "hires-ties",
                                  "extremes",
                                  "stripes on pairs",
                                  "stripes across pairs",
                                  "one-pixel stripes"};
    static const char* errors[] = {"no", "small", "largest"};
    return std::string(lines[c.line_kind]) + " line, " + errors[c.error_kind] + " error, seed " +
           std::to_string(c.seed);
}

// Every kind of line with every kind of error, `seeds` times each.
std::vector<Case> all_cases(unsigned seeds) {
    std::vector<Case> cases;
    for (int l = BLACK; l <= STRIPES_ONE_PIXEL; ++l)
        for (int e = NO_ERROR; e <= LARGEST_ERROR; ++e)
            for (unsigned seed = 1; seed <= seeds; ++seed)
                cases.push_back(Case{static_cast<LineKind>(l), static_cast<ErrorKind>(e), seed * 7919 + l * 31 + e});
    return cases;
}

// The value a pixel (value l, entry e) takes after the pixel before it in
// the scan made the error d, as the cell kernel dithers it at `strength`:
// the pixel adds floor((S (e + 7 d) + 128) / 256).
std::int32_t value_after(std::int32_t l, std::int32_t e, std::int32_t d, int strength) {
    const std::int32_t v = l + ((strength * (e + 7 * d) + 128) >> 8);
    return v < 0 ? 0 : (v > 65535 ? 65535 : v);
}

// The least of d1^2 + d2^2 in one channel over every first-pixel error d1
// from `from` to `to`, for a second pixel that takes `p`, as the kernel
// computes a pair.

double least_pair_channel(std::int32_t l2, std::int32_t e2, std::int32_t p, std::int32_t from, std::int32_t to,
                          int strength) {
    double least = std::numeric_limits<double>::max();
    for (std::int32_t d1 = from; d1 <= to; ++d1) {
        const double d2 = value_after(l2, e2, d1, strength) - p;
        least = std::min(least, static_cast<double>(d1) * d1 + d2 * d2);
    }
    return least;
}

// The bounds hold at every strength that carries error from pixel to pixel:
// full, where the rounding leaves whole sixteenths; strengths whose
// readings floats hold exactly (8) or not (12, 4 and the odd ones); and the
// weakest, whose share of the pixel before is the dearest.
class BoundsAtStrength : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Strengths, BoundsAtStrength, ::testing::Values(16, 12, 8, 7, 4, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Strength" + std::to_string(info.param);
                         });

TEST_P(BoundsAtStrength, PairBoundNeverExceedsTheTrueLeastPairError) {
    const int strength = GetParam();
    std::mt19937 random(2026);
    std::uniform_int_distribution<std::int32_t> value(0, 65535), entry(-kLargestEntry, kLargestEntry),
        colour(0, kPaletteSize - 1);
    int tight = 0;
    constexpr int kTrials = 1500;
    for (int trial = 0; trial < kTrials; ++trial) {
        // Every fifth case sits at an extreme, where the clamps decide.
        const std::int32_t l2 = trial % 5 == 0 ? (trial % 2 ? 0 : 65535) : value(random);
        const std::int32_t e2 = trial % 7 == 0 ? (trial % 2 ? -kLargestEntry : kLargestEntry) : entry(random) / 8;
        const std::int32_t p = default_palette().linear[colour(random)][trial % 3];
        const double bound = search_probe::pair_channel_bound(l2, e2, p, strength);
        const double least = least_pair_channel(l2, e2, p, -p, 65535 - p, strength);  // the first pixel takes p too
        ASSERT_LE(bound, least) << "l2 " << l2 << " e2 " << e2 << " p " << p;
        tight += bound >= 0.5 * least;
    }
    // A bound that gave up (0 everywhere) would be safe but useless.
    EXPECT_GT(tight, kTrials * 3 / 4);
}

// The cell bound against the same least worked out exhaustively, pair by
// pair and colour by colour: never above it, and not far below.
TEST_P(BoundsAtStrength, CellBoundNeverExceedsTheExhaustiveLeast) {
    const int strength = GetParam();
    std::mt19937 random(512);
    std::uniform_int_distribution<std::int32_t> value(0, 65535), entry(-kLargestEntry, kLargestEntry);
    constexpr int kCellsTried = 10;
    int tight = 0;
    for (int trial = 0; trial < kCellsTried; ++trial) {
        std::int32_t linear[kCellWidth][kChannels], entries[kCellWidth][kChannels];
        for (int visit = 0; visit < kCellWidth; ++visit)
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                linear[visit][c] = trial % 3 == 0 ? (random() & 1 ? 65535 : 0) : value(random);
                entries[visit][c] = entry(random) / (trial % 4 + 1);
            }
        double least = 0;
        for (int pair = 0; pair < kPairs; ++pair) {
            double pair_least = std::numeric_limits<double>::max();
            for (int colour = 0; colour < kPaletteSize; ++colour) {
                double sum = 0;
                for (std::uint32_t c = 0; c < kChannels; ++c)
                    // The first pixel may take any colour: any error.
                    sum += kDistanceWeights[c] * least_pair_channel(linear[2 * pair + 1][c], entries[2 * pair + 1][c],
                                                                    default_palette().linear[colour][c], -65535, 65535,
                                                                    strength);
                pair_least = std::min(pair_least, sum);
            }
            least += pair_least;
        }
        const auto bound = static_cast<double>(search_probe::cell_least_bound(linear, entries, strength));
        ASSERT_LE(bound, least) << "trial " << trial;
        tight += bound >= 0.9 * least;
    }
    EXPECT_GT(tight, kCellsTried * 3 / 4);
}

// The cell bound against the cell kernel: for random cells (extremes and
// the largest entries among them) and incoming carries, no code with any
// line colours may give a cell error below it, in either scan direction.
TEST_P(BoundsAtStrength, CellBoundNeverExceedsTheErrorOfAnyCode) {
    Workspace work;
    work.strength = GetParam();
    ASSERT_NE(work.linear, nullptr);
    ASSERT_NE(work.preview, nullptr);
    std::mt19937 random(4096);
    std::uniform_int_distribution<std::int32_t> value(0, 65535), entry(-kLargestEntry, kLargestEntry),
        carry(-7 * 65535, 7 * 65535), colour(0, kPaletteSize - 1), border(0, kBorders - 1);
    constexpr int kTrials = 300, kColourSets = 12;
    constexpr int kX = 8;  // a cell with neighbours on both sides
    int positive = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const int line = trial % 2;  // both scan directions
        const int direction = line_direction(line);
        std::int32_t* row = linear_row(work.linear, static_cast<std::uint32_t>(line));
        ErrorRow current{}, next{};
        for (int column = kX; column < kX + kCellWidth; ++column)
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                const bool extreme = trial % 5 == 0;
                row[kChannels * column + c] = extreme ? (random() & 1 ? 65535 : 0) : value(random);
                current.entry[column + 1][c] = trial % 7 == 0 ? (random() & 1 ? kLargestEntry : -kLargestEntry)
                                                              : entry(random) / (trial % 3 + 1);
            }
        // The carry from the cell before lands on the first pixel in scan order.
        const int first = kX + pixel_at_visit(direction, 0);
        for (std::uint32_t c = 0; c < kChannels; ++c) current.entry[first + 1][c] += carry(random) / (trial % 4 + 1);

        std::int32_t linear[kCellWidth][kChannels], entries[kCellWidth][kChannels];
        for (int visit = 0; visit < kCellWidth; ++visit) {
            const int column = kX + pixel_at_visit(direction, visit);
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                linear[visit][c] = row[kChannels * column + c];
                entries[visit][c] = current.entry[column + 1][c];
            }
        }
        const std::int64_t bound = search_probe::cell_least_bound(linear, entries, work.strength);
        positive += bound > 0;
        for (int set = 0; set < kColourSets; ++set) {
            const LineColours colours{colour(random), border(random), colour(random)};
            for (int code = 0; code < kCellCodes; ++code) {
                const double error = encode_cell(work.buffers(), LineRows{line, &current, &next}, kX, direction,
                                                 ENCODE_TRIAL, colours, code);
                ASSERT_LE(static_cast<double>(bound), error) << "trial " << trial << " code " << code;
            }
        }
    }
    // A bound that gave up (0 everywhere) would be safe but useless.
    EXPECT_GT(positive, kTrials / 2);
}

// The least weighted error of a pair that takes `colour`, over every first
// pixel, when its second pixel has the values `l2` and the entries `e2`: each
// channel of the first pixel ranges alone, so channel by channel.
double least_pair_error(const std::int32_t* l2, const std::int32_t* e2, int colour, int strength) {
    double total = 0.0;
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        const std::int32_t p = default_palette().linear[colour][c];  // the first pixel takes it too
        total += kDistanceWeights[c] * least_pair_channel(l2[c], e2[c], p, -p, 65535 - p, strength);
    }
    return total;
}

TEST_P(BoundsAtStrength, StoredPairBoundsNeverExceedTheLeastPairError) {
    const int strength = GetParam();
    // Second pixels that the clamps hold at 0 or 65535 for many first pixels,
    // where the bound can be exact and only its margin keeps it below the
    // true least: these are the cases a margin the wrong way round breaks.
    std::mt19937 random(1117);
    std::uniform_int_distribution<std::int32_t> value(0, 65535), entry(-kLargestEntry, kLargestEntry);
    constexpr int kSecondPixels = 60;
    int exceeding = 0, exact = 0;
    for (int trial = 0; trial < kSecondPixels; ++trial) {
        std::int32_t l2[kChannels], e2[kChannels];
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            const int kind = static_cast<int>(random() % 4);
            l2[c] = kind == 0 ? 0 : kind == 1 ? 65535 : value(random);
            e2[c] = kind == 3 ? entry(random) / 8 : entry(random);
        }
        std::int64_t bounds[kPaletteSize];
        search_probe::pair_bounds(l2, e2, bounds, strength);
        for (int colour = 0; colour < kPaletteSize; ++colour) {
            const double least = least_pair_error(l2, e2, colour, strength);
            if (static_cast<double>(bounds[colour]) > least && exceeding++ == 0)
                ADD_FAILURE() << "colour " << colour << ": bound " << bounds[colour] << " above " << least
                              << " for l2 (" << l2[0] << ", " << l2[1] << ", " << l2[2] << "), e2 (" << e2[0] << ", "
                              << e2[1] << ", " << e2[2] << ")";
            exact += static_cast<double>(bounds[colour]) >= least * (1.0 - 1e-6);
        }
    }
    EXPECT_EQ(exceeding, 0);
    // Exact bounds must occur, or these cases would not test the margin.
    EXPECT_GT(exact, kSecondPixels);
}

// The least of one channel's chain term over every error d0 of the pixel
// before (with `coupled`; else over every value of the first pixel), as
// the cell kernel dithers a pair whose pixels take pf and ps.
double least_chain_channel(std::int32_t lf, std::int32_t ef, std::int32_t ls, std::int32_t es, std::int32_t pf,
                           std::int32_t ps, bool coupled, int strength) {
    double least = std::numeric_limits<double>::max();
    for (std::int32_t d0 = -65535; d0 <= 65535; ++d0) {
        const std::int32_t v1 = coupled ? value_after(lf, ef, d0, strength) : (d0 + 65535) / 2;
        const double d1 = v1 - pf;
        const double d2 = value_after(ls, es, v1 - pf, strength) - ps;
        const double share = coupled ? search_probe::kPreviousShare * d0 * d0 : 0.0;
        least = std::min(least, share + d1 * d1 + (1.0 - search_probe::kPreviousShare) * d2 * d2);
    }
    return least;
}

TEST_P(BoundsAtStrength, ChainBoundNeverExceedsTheTrueLeastTerm) {
    const int strength = GetParam();
    std::mt19937 random(77);
    std::uniform_int_distribution<std::int32_t> value(0, 65535), entry(-kLargestEntry, kLargestEntry),
        colour(0, kPaletteSize - 1);
    constexpr int kTrials = 400;
    int tight = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        // Extremes, where the clamps decide, one colour for both pixels
        // (multicolour) and two (hires), both kinds of term.
        const bool extreme = trial % 5 == 0;
        const std::int32_t lf = extreme ? (trial % 2 ? 0 : 65535) : value(random);
        const std::int32_t ls = trial % 7 == 0 ? (trial % 2 ? 65535 : 0) : value(random);
        const std::int32_t ef = entry(random) / (trial % 3 == 0 ? 1 : 64), es = entry(random) / (trial % 4 + 1);
        const std::uint32_t channel = static_cast<std::uint32_t>(trial % 3);
        const int first = colour(random), second = trial % 3 == 0 ? first : colour(random);
        const std::int32_t pf = default_palette().linear[first][channel],
                           ps = default_palette().linear[second][channel];
        const bool coupled = trial % 4 != 0;
        const double bound = search_probe::chain_channel_bound(lf, ef, ls, es, pf, ps, coupled, strength);
        const double least = least_chain_channel(lf, ef, ls, es, pf, ps, coupled, strength);
        // Where the bound is exact, the two sums may round apart by an ulp,
        // far within the margin that the stored bounds keep.
        ASSERT_LE(bound, least * (1.0 + 1e-12))
            << "trial " << trial << ": lf " << lf << " ef " << ef << " ls " << ls << " es " << es << " pf " << pf
            << " ps " << ps << " coupled " << coupled;
        tight += bound >= 0.99 * least - 1e4;
    }
    // Only the slack of the rounding separates the bound from the least.
    EXPECT_GT(tight, kTrials * 9 / 10);
}

// The chain bounds of a cell against the cell kernel: for random cells and
// errors of the pixel before, no code of the candidate gives an error below
// the bound with the first pixel free, nor, with the share of the pixel
// before added, below the whole one, in either scan direction.
TEST_P(BoundsAtStrength, CandidateCellBoundsNeverExceedTheErrorOfTheBestCode) {
    Workspace work;
    work.strength = GetParam();
    ASSERT_NE(work.linear, nullptr);
    ASSERT_NE(work.preview, nullptr);
    ASSERT_NE(work.search, nullptr);
    std::mt19937 random(8128);
    std::uniform_int_distribution<std::int32_t> value(0, 65535), entry(-kLargestEntry, kLargestEntry),
        before(-65535, 65535), colour(0, kPaletteSize - 1), border(0, kBorders - 1);
    constexpr int kTrials = 120, kColourSets = 8;
    constexpr int kX = 8;
    int tight = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const int line = trial % 2;
        const int direction = line_direction(line);
        std::int32_t* row = linear_row(work.linear, static_cast<std::uint32_t>(line));
        ErrorRow current{}, next{};
        std::int32_t linear[kCellWidth][kChannels], entries[kCellWidth][kChannels];
        for (int visit = 0; visit < kCellWidth; ++visit) {
            const int column = kX + pixel_at_visit(direction, visit);
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                row[kChannels * column + c] = trial % 5 == 0 ? (random() & 1 ? 65535 : 0) : value(random);
                current.entry[column + 1][c] = entry(random) / (trial % 3 + 1);
                linear[visit][c] = row[kChannels * column + c];
                entries[visit][c] = current.entry[column + 1][c];
            }
        }
        // The error of the pixel before, carried onto the first pixel.
        double share = 0;
        const int first = kX + pixel_at_visit(direction, 0);
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            const std::int32_t d0 = before(random) / (trial % 4 + 1);
            current.entry[first + 1][c] += 7 * d0;
            share += search_probe::kPreviousShare * kDistanceWeights[c] * static_cast<double>(d0) * d0;
        }
        for (int set = 0; set < kColourSets; ++set) {
            const LineColours colours{colour(random), border(random), colour(random)};
            double best = std::numeric_limits<double>::max();
            for (int code = 0; code < kCellCodes; ++code)
                best = std::min(best, encode_cell(work.buffers(), LineRows{line, &current, &next}, kX, direction,
                                                  ENCODE_TRIAL, colours, code));
            std::int64_t whole = 0, first_free = 0;
            search_probe::candidate_cell_bounds(work.search, linear, entries, colours, &whole, &first_free,
                                                work.strength);
            ASSERT_LE(static_cast<double>(first_free), best) << "trial " << trial << " set " << set;
            ASSERT_LE(static_cast<double>(whole), best + share) << "trial " << trial << " set " << set;
            tight += static_cast<double>(whole) >= 0.5 * best;
        }
    }
    // A bound that gave up would be safe but useless.
    EXPECT_GT(tight, kTrials * kColourSets / 2);
}

// The candidates' chain bounds on a cell from its terms, against the least
// over every code of the sum of its pairs' least terms, tried colour by
// colour: terms drawn from a few values, so that colours tie and one cell
// colour's terms lie at or above another's in every row, or above the
// background's, the border's or the auxiliary's, or below them, and where
// hires gives every candidate's bound and where it does not.
TEST(FastSearch, CandidateBoundsAreTheLeastOverEveryCodesColours) {
    Workspace work;
    ASSERT_NE(work.search, nullptr);
    constexpr int kRows = search_probe::kChainTermRows;
    std::mt19937 random(1729);
    std::vector<double> terms(kRows * kPaletteSize * kPaletteSize);
    auto term = [&](int row, int first, int second) -> double& {
        return terms[(row * kPaletteSize + first) * kPaletteSize + second];
    };
    constexpr int kTrials = 48, kTiedFirst = 2, kTiedSecond = 5, kTiedOther = 1;
    int hires_everywhere = 0, multicolour_somewhere = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        // Fewer values, more ties; mixed pairs dearer on some trials, so
        // that hires gives no candidate's bound.
        const int values = 2 + trial % 5;
        const double mixed_cost = trial % 3 == 0 || trial % 4 == 1 ? 4000.0 : 0.0;
        std::uniform_int_distribution<int> pick(0, values - 1);
        for (int row = 0; row < kRows; ++row)
            for (int first = 0; first < kPaletteSize; ++first)
                for (int second = 0; second < kPaletteSize; ++second)
                    term(row, first, second) = 1000.0 * pick(random) + (first == second ? 0.0 : mixed_cost);
        // Two cell colours whose terms tie in every row, the least in the
        // first two pairs, where the colours above the cell colours are the
        // least in the others: a multicolour code that takes both does best,
        // and hires, with dear mixed pairs and another background, cannot.
        const bool tied = trial % 4 == 1;
        if (tied)
            for (int row = 0; row < kRows; ++row)
                for (int colour = 0; colour < kPaletteSize; ++colour) {
                    const bool early = row < 2, high = colour >= kCellCodes - kMulticolourFlag;
                    const bool cheap = colour == kTiedFirst || colour == kTiedSecond ? early : high && !early;
                    term(row, colour, colour) = cheap ? 0.0 : 3000.0;
                }
        const int background = tied ? kTiedOther : trial % kPaletteSize;
        std::int64_t whole[kBorders * kAuxiliaries], first_free[kBorders * kAuxiliaries];
        search_probe::candidate_bounds_of_terms(
            work.search, reinterpret_cast<const double(*)[kPaletteSize][kPaletteSize]>(terms.data()), background, whole,
            first_free);
        bool all_hires = true;
        for (int border = 0; border < kBorders; ++border)
            for (int auxiliary = 0; auxiliary < kAuxiliaries; ++auxiliary) {
                double least_whole = std::numeric_limits<double>::max(), least_free = least_whole;
                double hires_whole = least_whole;
                for (int colour = 0; colour < kCellCodes - kMulticolourFlag; ++colour) {
                    double hires[kRows], multicolour[kRows];
                    for (int row = 0; row < kRows; ++row) {
                        hires[row] = std::min({term(row, background, background), term(row, colour, colour),
                                               term(row, background, colour), term(row, colour, background)});
                        multicolour[row] = std::min({term(row, background, background), term(row, border, border),
                                                     term(row, auxiliary, auxiliary), term(row, colour, colour)});
                    }
                    for (const double* pairs : {hires, multicolour}) {
                        least_whole = std::min(least_whole, pairs[0] + pairs[1] + pairs[2] + pairs[3]);
                        least_free = std::min(least_free, pairs[kPairs] + pairs[1] + pairs[2] + pairs[3]);
                    }
                    hires_whole = std::min(hires_whole, hires[0] + hires[1] + hires[2] + hires[3]);
                }
                const int bit = auxiliary * kBorders + border;
                ASSERT_EQ(whole[bit], static_cast<std::int64_t>(least_whole))
                    << "trial " << trial << " border " << border << " auxiliary " << auxiliary;
                ASSERT_EQ(first_free[bit], static_cast<std::int64_t>(least_free))
                    << "trial " << trial << " border " << border << " auxiliary " << auxiliary;
                all_hires &= least_whole == hires_whole;
                multicolour_somewhere += least_whole < hires_whole;
            }
        hires_everywhere += all_hires;
    }
    // Both ways of filling a cell's bounds must be reached.
    EXPECT_GT(hires_everywhere, 0);
    EXPECT_GT(multicolour_somewhere, 0);
}

// A line of the given case, with its incoming error rows, in `work`.
struct CaseLine {
    int line;
    ErrorRow current, next;
};

CaseLine set_up_case(Workspace* work, const Case& c) {
    std::mt19937 random(c.seed);
    CaseLine set;
    set.line = static_cast<int>(random() % kLines);  // either scan direction
    fill_line(linear_row(work->linear, static_cast<std::uint32_t>(set.line)), set.line, c.line_kind, random);
    fill_errors(&set.current, c.error_kind, random);
    fill_errors(&set.next, c.error_kind, random);
    return set;
}

bool same_choice(const LineChoice& a, const LineChoice& b) {
    return a.colours.background == b.colours.background && a.colours.border == b.colours.border &&
           a.colours.auxiliary == b.colours.auxiliary && std::memcmp(a.codes, b.codes, sizeof a.codes) == 0;
}

// The builds of the kernel beside the baseline one, each forced. Where the
// library lacks one or the processor or system does not run it (qemu's user
// mode emulates no AVX-512, for one), its tests are skipped with the reason,
// and every other build is tested as before.
constexpr Search kWiderBuilds[] = {SEARCH_FAST_AVX2, SEARCH_FAST_AVX512};

std::string build_name(Search build) {
    switch (build) {
        case SEARCH_FAST_BASELINE: return "Baseline";
        case SEARCH_FAST_AVX2: return "Avx2";
        case SEARCH_FAST_AVX512: return "Avx512";
        default: return "Widest";
    }
}

// Why a build's tests cannot run here, or empty where they can.
std::string why_not_run(Search build) {
    if (fast_search_runs_build(build)) return {};
    return build == SEARCH_FAST_AVX512
               ? "the AVX-512 kernel build does not run here: the library has none, or the processor lacks F, BW, "
                 "DQ or VL, or the system does not save their registers"
               : "the AVX2 kernel build does not run here: the library has none, or the processor lacks AVX2";
}

// The line tests at full strength, at strengths below it that carry error
// from pixel to pixel, the weakest among them, and at 0, which carries none.
class LinesAtStrength : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Strengths, LinesAtStrength, ::testing::Values(16, 12, 8, 4, 1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Strength" + std::to_string(info.param);
                         });

TEST_P(LinesAtStrength, BaselineKernelChoosesTheLiteralColoursAndLeavesTheLiteralResult) {
    Workspace work;
    ASSERT_NE(work.linear, nullptr);
    ASSERT_NE(work.preview, nullptr);
    ASSERT_NE(work.search, nullptr);
    work.strength = GetParam();
    for (const Case& c : all_cases(2)) {
        SCOPED_TRACE(describe(c));
        const CaseLine set = set_up_case(&work, c);
        const int line = set.line;
        ErrorRow literal_current = set.current, literal_next = set.next;
        search_line_colours(work.buffers(), LineRows{line, &literal_current, &literal_next});
        const LineRecord literal_record = work.records[line];
        std::vector<unsigned char> literal_preview(work.preview->rows[line],
                                                   work.preview->rows[line] + kPreviewWidth * kChannels);

        const LineChoice chosen =
            fast_line_choice(work.search, work.linear, line, &set.current, SEARCH_FAST_BASELINE, work.strength);
        // The same choice where every line is bounded candidate by candidate.
        search_probe::bound_every_line(work.search, true);
        const LineChoice bounded =
            fast_line_choice(work.search, work.linear, line, &set.current, SEARCH_FAST_BASELINE, work.strength);
        search_probe::bound_every_line(work.search, false);
        EXPECT_TRUE(same_choice(bounded, chosen));
        EXPECT_EQ(chosen.colours.background, literal_record.background);
        EXPECT_EQ(chosen.colours.border, literal_record.border);
        EXPECT_EQ(chosen.colours.auxiliary, literal_record.auxiliary);

        ErrorRow fast_current = set.current, fast_next = set.next;
        std::memset(&work.records[line], 0xA5, sizeof(LineRecord));
        std::memset(work.preview->rows[line], 0x5A, kPreviewWidth * kChannels);
        commit_line_choice(work.buffers(), LineRows{line, &fast_current, &fast_next}, chosen);
        EXPECT_EQ(std::memcmp(&work.records[line], &literal_record, sizeof(LineRecord)), 0);
        EXPECT_EQ(std::memcmp(work.preview->rows[line], literal_preview.data(), literal_preview.size()), 0);
        EXPECT_EQ(std::memcmp(&fast_current, &literal_current, sizeof(ErrorRow)), 0);
        EXPECT_EQ(std::memcmp(&fast_next, &literal_next, sizeof(ErrorRow)), 0);
    }
}

// Held to the baseline build, which the test above holds to the literal
// search: so on many more lines than the literal search has time for.
class WiderKernelLinesAtStrength : public ::testing::TestWithParam<std::tuple<Search, int>> {};

INSTANTIATE_TEST_SUITE_P(Builds, WiderKernelLinesAtStrength,
                         ::testing::Combine(::testing::ValuesIn(kWiderBuilds), ::testing::Values(16, 12, 8, 4, 1, 0)),
                         [](const ::testing::TestParamInfo<std::tuple<Search, int>>& info) {
                             return build_name(std::get<0>(info.param)) + "Strength" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_P(WiderKernelLinesAtStrength, ChoosesWhatTheBaselineKernelChooses) {
    const auto [build, strength] = GetParam();
    if (const std::string why = why_not_run(build); !why.empty()) GTEST_SKIP() << why;
    Workspace work;
    ASSERT_NE(work.linear, nullptr);
    ASSERT_NE(work.search, nullptr);
    for (const Case& c : all_cases(4)) {
        SCOPED_TRACE(describe(c));
        const CaseLine set = set_up_case(&work, c);
        const LineChoice baseline =
            fast_line_choice(work.search, work.linear, set.line, &set.current, SEARCH_FAST_BASELINE, strength);
        const LineChoice wider = fast_line_choice(work.search, work.linear, set.line, &set.current, build, strength);
        EXPECT_TRUE(same_choice(wider, baseline));
        search_probe::bound_every_line(work.search, true);
        const LineChoice bounded = fast_line_choice(work.search, work.linear, set.line, &set.current, build, strength);
        search_probe::bound_every_line(work.search, false);
        EXPECT_TRUE(same_choice(bounded, baseline));
    }
}

// SEARCH_FAST runs the widest build there is here, and a build that does
// not run here is never reached: the choice is the baseline's either way.
TEST(FastSearch, TheWidestBuildIsTheOneThatRunsHere) {
    EXPECT_TRUE(fast_search_runs_build(SEARCH_FAST));
    EXPECT_TRUE(fast_search_runs_build(SEARCH_FAST_BASELINE));
    EXPECT_FALSE(fast_search_runs_build(SEARCH_LITERAL));
    // AVX-512 runs only where AVX2 does.
    EXPECT_TRUE(!fast_search_runs_build(SEARCH_FAST_AVX512) || fast_search_runs_build(SEARCH_FAST_AVX2));
    EXPECT_EQ(fast_search_has_wider_build(), fast_search_runs_build(SEARCH_FAST_AVX2));
}

// A picture held to the outputs stored for it: the golden cases, and the
// synthetic stress pictures, whose outputs the literal search made once
// (the benchmark checks them against it again) and on whose hard lines a
// bound that is not a bound shows first.
struct StoredCase {
    std::string input;     // base name
    std::string expected;  // folder of the four data files, and of preview.ppm where `preview`
    int strength = kFullStrength;
    bool preview = true;
};

std::vector<StoredCase> stored_cases() {
    std::vector<StoredCase> cases;
    for (const char* name : {"chart", "photo_dandelion"}) {
        const std::string dir = std::string(VICLINE_TEST_DATA) + "/golden/" + name;
        cases.push_back({dir + "/input", dir});
    }
#if defined(VICLINE_STRESS_PICTURES)
    for (const char* name :
         {"flat_palette", "gradient", "noise", "stripes1", "stripes2_diagonal", "stripes2_offset", "stripes2_pairs"})
        cases.push_back(
            {std::string(VICLINE_STRESS_PICTURES) + "/" + name, std::string(VICLINE_TEST_DATA) + "/stress/" + name});
#endif
    return cases;
}

// What the search did over a picture, through the probe.
struct SearchCounts {
    int bounded_lines;  // bounded candidate by candidate
    int whole_walks;    // backgrounds' walks that went through every cell, over every line
};

// Encodes the case with `build` in `work`, every line bounded or as the
// search decides, and gives what the search did.
SearchCounts expect_stored_outputs(const StoredCase& c, Search build, bool every_line_bounded, Workspace* work) {
    SCOPED_TRACE(c.input + " at strength " + std::to_string(c.strength));
    Image* input = image_load(c.input.c_str(), nullptr);
    Image* expected = c.preview ? image_load((c.expected + "/preview").c_str(), nullptr) : nullptr;
    SearchCounts counts{0, 0};
    work->strength = c.strength;
    if (input && (expected || !c.preview) && work->search) {
        search_probe::bound_every_line(work->search, every_line_bounded);
        picture_to_linear(input, work->linear, default_palette());
        ErrorRow current{}, next{};
        for (std::uint32_t y = 0; y < kLines; ++y) {
            const LineRows rows{static_cast<int>(y), &current, &next};
            commit_line_choice(work->buffers(), rows,
                               fast_line_choice(work->search, work->linear, rows.line, &current, build, c.strength));
            counts.bounded_lines += search_probe::line_was_bounded(work->search);
            counts.whole_walks += search_probe::walks_to_the_end(work->search);
            current = next;
            next = ErrorRow{};
        }
        int preview_rows_differing = 0;
        for (std::uint32_t y = 0; expected && y < kLines; ++y)
            preview_rows_differing +=
                std::memcmp(work->preview->rows[y], expected->rows[y], kPreviewWidth * kChannels) != 0;
        EXPECT_EQ(preview_rows_differing, 0);
        vicline_data data;
        pack_data(work->records.data(), &data);
        const std::string blocks[kDataFiles] = {
            std::string(reinterpret_cast<const char*>(data.bitmap), sizeof data.bitmap),
            std::string(reinterpret_cast<const char*>(data.cells), sizeof data.cells),
            std::string(reinterpret_cast<const char*>(data.aux), sizeof data.aux),
            std::string(reinterpret_cast<const char*>(data.screen), sizeof data.screen)};
        const char* files[kDataFiles] = {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"};
        for (int f = 0; f < kDataFiles; ++f)
            EXPECT_EQ(blocks[f], test_support::read_file(c.expected + "/" + files[f])) << files[f];
    }
    EXPECT_NE(input, nullptr);
    EXPECT_TRUE(expected || !c.preview);
    EXPECT_NE(work->search, nullptr);
    image_destroy(expected);
    image_destroy(input);
    return counts;
}

// The threads a search asked for `threads` walks each line with in this
// build: a build without threads walks on the caller's alone.
int threads_in_this_build(int threads) { return team_threads_built() ? threads : 1; }

// The same in a workspace of its own, each line walked by `threads` threads.
SearchCounts expect_stored_outputs(const StoredCase& c, Search build, bool every_line_bounded, int threads = 1) {
    Workspace work;
    EXPECT_TRUE(work.search && fast_search_use_threads(work.search, threads));
    if (work.search) {
        EXPECT_EQ(fast_search_threads(work.search), threads_in_this_build(threads));
    }
    return expect_stored_outputs(c, build, every_line_bounded, &work);
}

struct StoredRun {
    Search build;
    bool every_line_bounded;
    int threads;
};

// A run's part of a test name: its build, its bounds and its threads.
std::string run_name(const StoredRun& run) {
    std::string name = build_name(run.build);
    name += run.every_line_bounded ? "EveryLineBounded" : "AsTheSearchDecides";
    return name + std::to_string(run.threads) + "Threads_";
}

std::string describe_run(const ::testing::TestParamInfo<std::tuple<StoredRun, std::size_t>>& info) {
    const std::string name = run_name(std::get<0>(info.param));
    const std::string input = stored_cases()[std::get<1>(info.param)].input;
    return name + input.substr(input.find_last_of('/') + 1) + "_" + std::to_string(std::get<1>(info.param));
}

class StoredOutputs : public ::testing::TestWithParam<std::tuple<StoredRun, std::size_t>> {};

TEST_P(StoredOutputs, EveryKernelBuildReproducesThemWithAnyNumberOfThreads) {
    const StoredRun run = std::get<0>(GetParam());
    if (run.build == SEARCH_FAST && !fast_search_has_wider_build()) GTEST_SKIP() << "no wider kernel build here";
    if (const std::string why = why_not_run(run.build); !why.empty()) GTEST_SKIP() << why;
    expect_stored_outputs(stored_cases()[std::get<1>(GetParam())], run.build, run.every_line_bounded, run.threads);
}

// Each build on the caller's thread alone, every line bounded and as the
// search decides; and on 2, 3, 4 and 8 threads, where the walks finish in
// another order each time and every line bounded runs the chain bounds on
// the team too. The widest build, as the library runs it, once more.
constexpr StoredRun kStoredRuns[] = {
    {SEARCH_FAST_BASELINE, false, 1}, {SEARCH_FAST_BASELINE, true, 1}, {SEARCH_FAST_BASELINE, false, 2},
    {SEARCH_FAST_BASELINE, false, 3}, {SEARCH_FAST_BASELINE, true, 3}, {SEARCH_FAST_BASELINE, false, 4},
    {SEARCH_FAST_BASELINE, false, 8}, {SEARCH_FAST_AVX2, false, 1},    {SEARCH_FAST_AVX2, true, 1},
    {SEARCH_FAST_AVX2, false, 2},     {SEARCH_FAST_AVX2, false, 3},    {SEARCH_FAST_AVX2, true, 3},
    {SEARCH_FAST_AVX2, false, 4},     {SEARCH_FAST_AVX2, false, 8},    {SEARCH_FAST_AVX512, false, 1},
    {SEARCH_FAST_AVX512, true, 1},    {SEARCH_FAST_AVX512, false, 2},  {SEARCH_FAST_AVX512, false, 3},
    {SEARCH_FAST_AVX512, true, 3},    {SEARCH_FAST_AVX512, false, 4},  {SEARCH_FAST_AVX512, false, 8},
    {SEARCH_FAST, false, 4},
};

INSTANTIATE_TEST_SUITE_P(Pictures, StoredOutputs,
                         ::testing::Combine(::testing::ValuesIn(kStoredRuns),
                                            ::testing::Range(std::size_t{0}, stored_cases().size())),
                         describe_run);

// Every built-in palette: short pictures whose data blocks the literal
// search made in that palette (bench/make_palette_fixtures.cpp), a band of
// the golden photo and of the chart, and stripes of the palette's own
// colours, held to their data with each build, every line bounded and as
// the search decides, on 1, 2 and 4 threads. The search reads its colours
// only from the palette it is handed, so a table still made from the
// default colours shows here as a wrong choice.
constexpr StoredRun kPaletteRuns[] = {
    {SEARCH_FAST_BASELINE, false, 1}, {SEARCH_FAST_BASELINE, true, 1}, {SEARCH_FAST_BASELINE, false, 2},
    {SEARCH_FAST_BASELINE, false, 4}, {SEARCH_FAST_AVX2, false, 1},    {SEARCH_FAST_AVX2, true, 1},
    {SEARCH_FAST_AVX2, false, 2},     {SEARCH_FAST_AVX2, false, 4},    {SEARCH_FAST_AVX512, false, 1},
    {SEARCH_FAST_AVX512, true, 1},    {SEARCH_FAST_AVX512, false, 2},  {SEARCH_FAST_AVX512, false, 4},
};

constexpr const char* kPalettePictures[] = {"photo", "chart", "stripes"};

std::string palette_fixture(const std::string& name) { return std::string(VICLINE_TEST_DATA) + "/palettes/" + name; }

// The fixture picture `picture` of `palette` in linear light.
bool load_palette_picture(const std::string& picture, const std::string& palette_name, const Palette& palette,
                          RowTable linear) {
    const std::string base = palette_fixture(picture == "stripes" ? "stripes." + palette_name : picture);
    Image* band = image_load(base.c_str(), nullptr);
    const bool fits = band && band->width == kPictureWidth && band->height == kFixtureLines && band->kind == PIXEL_RGB;
    if (fits) fill_fixture_picture(band, linear, palette);
    image_destroy(band);
    return fits;
}

using PaletteParam = std::tuple<StoredRun, std::size_t, std::size_t>;

std::string describe_palette_run(const ::testing::TestParamInfo<PaletteParam>& info) {
    std::string name = vicline_palette_name(std::get<1>(info.param));
    for (char& c : name)
        if (c == '-') c = '_';
    return run_name(std::get<0>(info.param)) + name + "_" + kPalettePictures[std::get<2>(info.param)];
}

class PaletteOutputs : public ::testing::TestWithParam<PaletteParam> {};

TEST_P(PaletteOutputs, EveryKernelBuildGivesTheLiteralSearchsDataInEveryPalette) {
    const StoredRun run = std::get<0>(GetParam());
    if (const std::string why = why_not_run(run.build); !why.empty()) GTEST_SKIP() << why;
    const std::string name = vicline_palette_name(std::get<1>(GetParam()));
    const std::string picture = kPalettePictures[std::get<2>(GetParam())];
    const Palette palette = make_palette(vicline_palette_named(name.c_str())->colour);
    Workspace work;
    ASSERT_NE(work.search, nullptr);
    ASSERT_TRUE(fast_search_use_threads(work.search, run.threads));
    ASSERT_TRUE(load_palette_picture(picture, name, palette, work.linear));
    search_probe::bound_every_line(work.search, run.every_line_bounded);
    encode_picture(PictureBuffers{work.linear, work.records.data(), work.preview, kFullStrength, &palette}, work.search,
                   kFixtureLines, run.build);
    EXPECT_EQ(fixture_data(work.records.data()),
              test_support::read_file(palette_fixture(picture + "." + name + ".data")));
}

INSTANTIATE_TEST_SUITE_P(Palettes, PaletteOutputs,
                         ::testing::Combine(::testing::ValuesIn(kPaletteRuns),
                                            ::testing::Range(std::size_t{0}, vicline_palette_count()),
                                            ::testing::Range(std::size_t{0}, std::size(kPalettePictures))),
                         describe_palette_run);

// At every dither strength, and at strength 0, whose search is a path of its
// own, each build gives the literal search's data in every palette, on the
// first lines of the stripes of the palette's own colours.
TEST(PaletteSearch, EveryStrengthGivesTheLiteralSearchsDataInEveryPalette) {
    constexpr std::uint32_t kFirstLines = 3;
    Workspace literal, fast;
    for (std::size_t n = 0; n < vicline_palette_count(); ++n) {
        const std::string name = vicline_palette_name(n);
        const Palette palette = make_palette(vicline_palette_named(name.c_str())->colour);
        ASSERT_TRUE(load_palette_picture("stripes", name, palette, literal.linear));
        ASSERT_TRUE(load_palette_picture("stripes", name, palette, fast.linear));
        for (const int strength : {0, 5, kFullStrength}) {
            SCOPED_TRACE(name + " at strength " + std::to_string(strength));
            encode_picture(PictureBuffers{literal.linear, literal.records.data(), literal.preview, strength, &palette},
                           nullptr, kFirstLines, SEARCH_LITERAL);
            // A build that does not run here runs the widest narrower one.
            for (const Search build : {SEARCH_FAST_BASELINE, SEARCH_FAST_AVX2, SEARCH_FAST_AVX512}) {
                encode_picture(PictureBuffers{fast.linear, fast.records.data(), fast.preview, strength, &palette},
                               fast.search, kFirstLines, build);
                EXPECT_EQ(std::memcmp(fast.records.data(), literal.records.data(), sizeof(LineRecord) * kFirstLines),
                          0);
            }
        }
    }
}

// A palette other than the default and a weaker strength at once: both
// reach every step of the search, which gives the literal search's data on
// every line of the photo's and the chart's bands in mike-pal at strength 8,
// with each build on one thread and on three; and the two together give
// other data than either alone.
TEST(PaletteSearch, APaletteAndStrengthEightTogetherGiveTheLiteralSearchsData) {
    constexpr int kStrength = 8;
    const Palette palette = make_palette(vicline_palette_named("mike-pal")->colour);
    Workspace literal, fast;
    ASSERT_NE(fast.search, nullptr);
    for (const char* picture : {"photo", "chart"}) {
        SCOPED_TRACE(picture);
        ASSERT_TRUE(load_palette_picture(picture, "mike-pal", palette, literal.linear));
        ASSERT_TRUE(load_palette_picture(picture, "mike-pal", palette, fast.linear));
        encode_picture(PictureBuffers{literal.linear, literal.records.data(), literal.preview, kStrength, &palette},
                       nullptr, kFixtureLines, SEARCH_LITERAL);
        const std::string expected = fixture_data(literal.records.data());
        for (const int threads : {1, 3}) {
            ASSERT_TRUE(fast_search_use_threads(fast.search, threads));
            // A build that does not run here runs the widest narrower one.
            for (const Search build : {SEARCH_FAST_BASELINE, SEARCH_FAST_AVX2, SEARCH_FAST_AVX512}) {
                encode_picture(PictureBuffers{fast.linear, fast.records.data(), fast.preview, kStrength, &palette},
                               fast.search, kFixtureLines, build);
                EXPECT_EQ(fixture_data(fast.records.data()), expected) << threads << " threads, build " << build;
            }
        }
        EXPECT_NE(expected, test_support::read_file(palette_fixture(std::string(picture) + ".mike-pal.data")));
        encode_picture(PictureBuffers{fast.linear, fast.records.data(), fast.preview, kStrength}, fast.search,
                       kFixtureLines, SEARCH_FAST);
        EXPECT_NE(fixture_data(fast.records.data()), expected);
    }
}

// The literal search, which made the fixtures, still makes them: on the
// first lines of each (the whole band is the fast search's to run), every
// line's colours and codes in that palette, and a preview of its colours.
TEST(LiteralSearch, GivesTheStoredDataOfEveryPaletteAndPaintsItsColours) {
    constexpr std::uint32_t kLiteralLines = 2;
    Workspace work;
    for (std::size_t n = 0; n < vicline_palette_count(); ++n) {
        const std::string name = vicline_palette_name(n);
        const Palette palette = make_palette(vicline_palette_named(name.c_str())->colour);
        for (const char* picture : kPalettePictures) {
            SCOPED_TRACE(name + " " + picture);
            ASSERT_TRUE(load_palette_picture(picture, name, palette, work.linear));
            std::fill(work.records.begin(), work.records.end(), LineRecord{});
            encode_picture(PictureBuffers{work.linear, work.records.data(), work.preview, kFullStrength, &palette},
                           nullptr, kLiteralLines, SEARCH_LITERAL);
            const std::string data = fixture_data(work.records.data());
            const std::string stored =
                test_support::read_file(palette_fixture(std::string(picture) + "." + name + ".data"));
            ASSERT_EQ(stored.size(), data.size());
            for (std::uint32_t y = 0; y < kLiteralLines; ++y) {
                const LineRecord& r = work.records[y];
                EXPECT_EQ(std::memcmp(&data[kCells * y], &stored[kCells * y], kCells), 0) << "bitmap of line " << y;
                EXPECT_EQ(
                    std::memcmp(&data[kCells * (kFixtureLines + y)], &stored[kCells * (kFixtureLines + y)], kCells), 0)
                    << "cells of line " << y;
                EXPECT_EQ(data[2 * kCells * kFixtureLines + y], stored[2 * kCells * kFixtureLines + y]) << "aux " << y;
                EXPECT_EQ(data[(2 * kCells + 1) * kFixtureLines + y], stored[(2 * kCells + 1) * kFixtureLines + y])
                    << "screen " << y;
                // The background swatch is the palette's colour.
                EXPECT_EQ(std::memcmp(work.preview->rows[y] + kChannels * (kPictureWidth + kSwatchWidth),
                                      palette.srgb[r.background], kChannels),
                          0);
            }
        }
    }
}

// Pictures at strengths below full, held to the data files that the literal
// search made for them at that strength (the preview follows from those,
// as the decoder's tests show): the golden inputs, and where the build made
// them the hardest stress picture for the search and noise.
std::vector<StoredCase> dithered_cases() {
    std::vector<StoredCase> cases;
    for (const int strength : {0, 4, 8, 12}) {
        const std::string folder = std::string(VICLINE_TEST_DATA) + "/dither/strength" + std::to_string(strength);
        for (const char* name : {"chart", "photo_dandelion"})
            cases.push_back(
                {std::string(VICLINE_TEST_DATA) + "/golden/" + name + "/input", folder + "/" + name, strength, false});
#if defined(VICLINE_STRESS_PICTURES)
        for (const char* name : {"stripes2_pairs", "noise"})
            cases.push_back({std::string(VICLINE_STRESS_PICTURES) + "/" + name, folder + "/" + name, strength, false});
#endif
    }
    return cases;
}

std::string describe_dithered_run(const ::testing::TestParamInfo<std::tuple<StoredRun, std::size_t>>& info) {
    const StoredCase c = dithered_cases()[std::get<1>(info.param)];
    return run_name(std::get<0>(info.param)) + "Strength" + std::to_string(c.strength) + "_" +
           c.expected.substr(c.expected.find_last_of('/') + 1);
}

class DitheredOutputs : public ::testing::TestWithParam<std::tuple<StoredRun, std::size_t>> {};

TEST_P(DitheredOutputs, EveryKernelBuildReproducesTheLiteralDataFilesWithAnyNumberOfThreads) {
    const StoredRun run = std::get<0>(GetParam());
    if (run.build == SEARCH_FAST && !fast_search_has_wider_build()) GTEST_SKIP() << "no wider kernel build here";
    if (const std::string why = why_not_run(run.build); !why.empty()) GTEST_SKIP() << why;
    expect_stored_outputs(dithered_cases()[std::get<1>(GetParam())], run.build, run.every_line_bounded, run.threads);
}

// Each build on 1, 2 and 4 threads, and once with every line bounded.
constexpr StoredRun kDitheredRuns[] = {
    {SEARCH_FAST_BASELINE, false, 1}, {SEARCH_FAST_BASELINE, false, 2}, {SEARCH_FAST_BASELINE, false, 4},
    {SEARCH_FAST_AVX2, false, 1},     {SEARCH_FAST_AVX2, false, 2},     {SEARCH_FAST_AVX2, false, 4},
    {SEARCH_FAST_AVX2, true, 2},      {SEARCH_FAST_AVX512, false, 1},   {SEARCH_FAST_AVX512, false, 2},
    {SEARCH_FAST_AVX512, false, 4},   {SEARCH_FAST_AVX512, true, 2},
};

INSTANTIATE_TEST_SUITE_P(Pictures, DitheredOutputs,
                         ::testing::Combine(::testing::ValuesIn(kDitheredRuns),
                                            ::testing::Range(std::size_t{0}, dithered_cases().size())),
                         describe_dithered_run);

// The golden case named `name`, which every build has (the stress pictures
// are made only where the build runs its programs).
StoredCase stored_case(const std::string& name) {
    for (const StoredCase& c : stored_cases())
        if (c.input.find("/golden/" + name + "/") != std::string::npos) return c;
    ADD_FAILURE() << "no golden case " << name;
    return {};
}

// The switch is seen to work: left alone, the search bounds only the few
// hard lines of the chart one candidate at a time, and with it every line.
TEST(FastSearch, TheSwitchThatBoundsEveryLineBoundsLinesTheSearchWouldNot) {
    const StoredCase chart = stored_case("chart");
    const int chosen = expect_stored_outputs(chart, SEARCH_FAST_BASELINE, false).bounded_lines;
    EXPECT_GT(chosen, 0);
    EXPECT_LT(chosen, static_cast<int>(kLines));
    EXPECT_EQ(expect_stored_outputs(chart, SEARCH_FAST_BASELINE, true).bounded_lines, static_cast<int>(kLines));
}

// The best that one walk finds is what lets the walks after it drop their
// candidates early; without it every walk goes through the whole line, with
// the same bytes, at twice the time or more.
TEST(FastSearch, WalksAfterTheFirstStopEarlyOnTheBestSharedBeforeThem) {
    constexpr int kWalks = kBackgrounds * static_cast<int>(kLines);
    for (const char* name : {"chart", "photo_dandelion"})
        for (const int threads : {1, 3}) {
            const SearchCounts counts = expect_stored_outputs(stored_case(name), SEARCH_FAST, false, threads);
            EXPECT_LT(counts.whole_walks, kWalks * 3 / 4) << name << " on " << threads << " threads";
        }
}

// The shared best only goes down, in the order of (error, place), whatever
// the order in which the walks offer theirs.
TEST(FastSearch, TheSharedBestIsTheLeastOfferedErrorAndOnTiesTheEarliestPlace) {
    LineShare share;
    share_begin(&share);
    EXPECT_EQ(share_best(&share).order, kNoLineBest.order);
    const struct {
        LineBest offered;
        LineBest best;
    } steps[] = {
        {{900, 700}, {900, 700}}, {{950, 3}, {900, 700}}, {{900, 701}, {900, 700}},
        {{900, 12}, {900, 12}},   {{0, 2047}, {0, 2047}}, {{0, 5}, {0, 5}},
    };
    for (const auto& step : steps) {
        share_offer(&share, step.offered);
        const LineBest best = share_best(&share);
        EXPECT_EQ(best.error, step.best.error) << step.offered.error << " at " << step.offered.order;
        EXPECT_EQ(best.order, step.best.order) << step.offered.error << " at " << step.offered.order;
    }
    share_begin(&share);
    EXPECT_EQ(share_best(&share).order, kNoLineBest.order);
}

TEST(FastSearchThreads, ACountIsHeldToWhatASearchCanUse) {
    Workspace work;
    ASSERT_NE(work.search, nullptr);
    const struct {
        int asked, used;
    } cases[] = {{1, 1},
                 {3, 3},
                 {0, 1},
                 {-4, 1},
                 {kMostSearchThreads, kMostSearchThreads},
                 {kMostSearchThreads + 1, kMostSearchThreads},
                 {100000, kMostSearchThreads},
                 {2, 2}};
    for (const auto& c : cases) {
        EXPECT_TRUE(fast_search_use_threads(work.search, c.asked)) << c.asked;
        EXPECT_EQ(fast_search_threads(work.search), threads_in_this_build(c.used)) << c.asked;
    }
}

// A new count on the same search, as a library context meets it from one
// encode to the next: the team is started anew, and the bytes stay.
TEST(FastSearchThreads, ASearchGivesTheSameBytesWhenItsCountChangesBetweenPictures) {
    Workspace work;
    ASSERT_NE(work.search, nullptr);
    const StoredCase chart = stored_case("chart");
    for (const int threads : {4, 2, 1, 8, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ASSERT_TRUE(fast_search_use_threads(work.search, threads));
        EXPECT_EQ(fast_search_threads(work.search), threads_in_this_build(threads));
        expect_stored_outputs(chart, SEARCH_FAST, false, &work);
    }
}

// A gate that lets threads 1 .. allowed start.
struct Gate {
    int allowed;
    static bool allow(void* user, int thread) { return thread <= static_cast<Gate*>(user)->allowed; }
};

TEST(FastSearchThreads, AThreadThatCannotStartLeavesFewerThreadsAndTheSameBytes) {
    if (!team_threads_built()) GTEST_SKIP() << "this build starts no thread";
    // Of the 7 threads that 8 asks for beside the caller's, none, two or all
    // can be started.
    const struct { int allowed, used; } cases[] = {{0, 1}, {2, 3}, {7, 8}};
    const StoredCase chart = stored_case("chart");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.allowed) + " threads may start");
        Workspace work;
        ASSERT_NE(work.search, nullptr);
        Gate gate{c.allowed};
        const ThreadGate door{Gate::allow, &gate};
        EXPECT_TRUE(fast_search_use_threads(work.search, 8, default_heap(), &door));
        EXPECT_EQ(fast_search_threads(work.search), c.used);
        expect_stored_outputs(chart, SEARCH_FAST, false, &work);
    }
}

TEST(FastSearchThreads, RefusedStorageForThreadsLeavesTheSearchOnTheCallersThreadWithTheSameBytes) {
    // Request 1 is the walk storage of the threads, request 2 their team.
    const StoredCase chart = stored_case("chart");
    for (const long refused : {1, 2}) {
        SCOPED_TRACE("request " + std::to_string(refused) + " refused");
        Workspace work;
        ASSERT_NE(work.search, nullptr);
        ASSERT_TRUE(fast_search_use_threads(work.search, 3));
        fake_heap_reset();
        fake_heap_fail_at(refused);
        EXPECT_FALSE(fast_search_use_threads(work.search, 6));
        fake_heap_fail_at(0);
        EXPECT_EQ(fast_search_threads(work.search), 1);
        expect_stored_outputs(chart, SEARCH_FAST, false, &work);
        // Asked again with memory to spare, the threads come.
        EXPECT_TRUE(fast_search_use_threads(work.search, 6));
        EXPECT_EQ(fast_search_threads(work.search), threads_in_this_build(6));
    }
}

TEST(FastSearchThreads, TwoSearchesWithThreadsOfTheirOwnGiveTheirBytesAtOnce) {
    const StoredCase cases[2] = {stored_case("chart"), stored_case("photo_dandelion")};
    std::thread callers[2];
    for (int i = 0; i < 2; ++i)
        callers[i] = std::thread([&cases, i] { expect_stored_outputs(cases[i], SEARCH_FAST, false, 3 + i); });
    for (std::thread& caller : callers) caller.join();
}

}  // namespace
