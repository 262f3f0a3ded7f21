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
// pictures of the golden cases are held to their expected outputs with each
// build, and the bounds that let the search give up on a path are held to the
// exhaustive least error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <algorithm>
#include <limits>

#include "colour/palette.h"
#include "encoder/cell.h"
#include "encoder/fast_search.h"
#include "encoder/line.h"
#include "encoder/pair_bound.h"
#include "encoder/picture.h"
#include "encoder/records.h"
#include "encoder/scan.h"
#include "image/image.h"
#include "image/pnm.h"
#include "support.h"

namespace {

enum LineKind {
    BLACK, WHITE, NOISE, RAMP, PALETTE_ONLY, FLAT_PALETTE, MIDPOINTS, TIED_CODES, HIRES_TIES, EXTREMES,
    STRIPES_ON_PAIRS, STRIPES_ACROSS_PAIRS, STRIPES_ONE_PIXEL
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
    Workspace() {
        build_linear_palette();
        linear = linear_image_create();
        preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
        search = fast_search_create();
    }
    ~Workspace() {
        fast_search_destroy(search);
        rows_destroy(linear);
        image_destroy(preview);
    }
    PictureBuffers buffers() { return PictureBuffers{linear, records.data(), preview}; }
};

// Pairs of palette colours whose channel sums are all even: a pixel at their
// midpoint is exactly as far from one as from the other.
constexpr int kEvenPairs[][2] = {{0, 2}, {1, 6}, {1, 8}, {1, 14}, {3, 7}, {4, 9}, {6, 8}, {6, 14}, {8, 14}, {10, 15}, {12, 13}};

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
                row[kChannels * x + c] = pair == kPairs - 1
                                             ? (LinearPalette[kTiedCell][c] + LinearPalette[kTiedAuxiliary][c]) / 2
                                             : LinearPalette[colour][c];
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
                const std::int32_t midpoint = (LinearPalette[kTieBackground][c] + LinearPalette[kTieCell][c]) / 2;
                row[kChannels * x + c] = visit == 0 ? midpoint : LinearPalette[colour][c];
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
                case WHITE: v = LinearPalette[kPaletteWhite][c]; break;  // a white picture, scaled
                case NOISE: v = sample(random) % (LinearPalette[kPaletteWhite][c] + 1); break;
                case RAMP: v = static_cast<std::int32_t>((x * 541 + c * 9000 + random() % 700) % 47000); break;
                case PALETTE_ONLY: v = LinearPalette[colour(random)][c]; break;
                case FLAT_PALETTE: v = LinearPalette[flat][c]; break;
                case MIDPOINTS: v = (LinearPalette[ends[0]][c] + LinearPalette[ends[1]][c]) / 2; break;
                case TIED_CODES:
                case HIRES_TIES: break;  // filled above
                case EXTREMES: v = (random() & 1) ? 65535 : 0; break;
                case STRIPES_ON_PAIRS: v = LinearPalette[stripe(x, 2, 0)][c]; break;
                case STRIPES_ACROSS_PAIRS: v = LinearPalette[stripe(x, 2, 1)][c]; break;
                case STRIPES_ONE_PIXEL: v = LinearPalette[stripe(x, 1, 0)][c]; break;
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
    static const char* lines[] = {"black", "white", "noise", "ramp", "palette-only", "flat-palette", "midpoints",
                                  "tied-codes", "hires-ties", "extremes", "stripes on pairs",
                                  "stripes across pairs", "one-pixel stripes"};
    static const char* errors[] = {"no", "small", "largest"};
    return std::string(lines[c.line_kind]) + " line, " + errors[c.error_kind] + " error, seed " + std::to_string(c.seed);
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

// The least of d1^2 + d2^2 in one channel over every first-pixel error d1
// from `from` to `to`, for a second pixel that takes `p`, as the kernel
// computes a pair.
double least_pair_channel(std::int32_t l2, std::int32_t e2, std::int32_t p, std::int32_t from, std::int32_t to) {
    double least = std::numeric_limits<double>::max();
    for (std::int32_t d1 = from; d1 <= to; ++d1) {
        std::int32_t v2 = l2 + ((e2 + 7 * d1 + 8) >> 4);
        v2 = v2 < 0 ? 0 : (v2 > 65535 ? 65535 : v2);
        const double d2 = v2 - p;
        least = std::min(least, static_cast<double>(d1) * d1 + d2 * d2);
    }
    return least;
}

TEST(FastSearch, PairBoundNeverExceedsTheTrueLeastPairError) {
    build_linear_palette();
    std::mt19937 random(2026);
    std::uniform_int_distribution<std::int32_t> value(0, 65535), entry(-kLargestEntry, kLargestEntry),
        colour(0, kPaletteSize - 1);
    int tight = 0;
    constexpr int kTrials = 1500;
    for (int trial = 0; trial < kTrials; ++trial) {
        // Every fifth case sits at an extreme, where the clamps decide.
        const std::int32_t l2 = trial % 5 == 0 ? (trial % 2 ? 0 : 65535) : value(random);
        const std::int32_t e2 = trial % 7 == 0 ? (trial % 2 ? -kLargestEntry : kLargestEntry) : entry(random) / 8;
        const std::int32_t p = LinearPalette[colour(random)][trial % 3];
        const double bound = pair_channel_bound(l2, e2, p);
        const double least = least_pair_channel(l2, e2, p, -p, 65535 - p);  // the first pixel takes p too
        ASSERT_LE(bound, least) << "l2 " << l2 << " e2 " << e2 << " p " << p;
        tight += bound >= 0.5 * least;
    }
    // A bound that gave up (0 everywhere) would be safe but useless.
    EXPECT_GT(tight, kTrials * 3 / 4);
}

// The cell bound against the same least worked out exhaustively, pair by
// pair and colour by colour: never above it, and not far below.
TEST(FastSearch, CellBoundNeverExceedsTheExhaustiveLeast) {
    build_linear_palette();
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
                                                                    LinearPalette[colour][c], -65535, 65535);
                pair_least = std::min(pair_least, sum);
            }
            least += pair_least;
        }
        const auto bound = static_cast<double>(cell_least_bound(linear, entries));
        ASSERT_LE(bound, least) << "trial " << trial;
        tight += bound >= 0.9 * least;
    }
    EXPECT_GT(tight, kCellsTried * 3 / 4);
}

// The cell bound against the cell kernel: for random cells (extremes and
// the largest entries among them) and incoming carries, no code with any
// line colours may give a cell error below it, in either scan direction.
TEST(FastSearch, CellBoundNeverExceedsTheErrorOfAnyCode) {
    Workspace work;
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
        const std::int64_t bound = cell_least_bound(linear, entries);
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
double least_pair_error(const std::int32_t* l2, const std::int32_t* e2, int colour) {
    double total = 0.0;
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        const std::int32_t p = LinearPalette[colour][c];  // the first pixel takes it too
        total += kDistanceWeights[c] * least_pair_channel(l2[c], e2[c], p, -p, 65535 - p);
    }
    return total;
}

TEST(FastSearch, StoredPairBoundsNeverExceedTheLeastPairError) {
    // Second pixels that the clamps hold at 0 or 65535 for many first pixels,
    // where the bound can be exact and only its margin keeps it below the
    // true least: these are the cases a margin the wrong way round breaks.
    build_linear_palette();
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
        pair_bounds(l2, e2, bounds);
        for (int colour = 0; colour < kPaletteSize; ++colour) {
            const double least = least_pair_error(l2, e2, colour);
            if (static_cast<double>(bounds[colour]) > least && exceeding++ == 0)
                ADD_FAILURE() << "colour " << colour << ": bound " << bounds[colour] << " above " << least
                              << " for l2 (" << l2[0] << ", " << l2[1] << ", " << l2[2] << "), e2 (" << e2[0]
                              << ", " << e2[1] << ", " << e2[2] << ")";
            exact += static_cast<double>(bounds[colour]) >= least * (1.0 - 1e-6);
        }
    }
    EXPECT_EQ(exceeding, 0);
    // Exact bounds must occur, or these cases would not test the margin.
    EXPECT_GT(exact, kSecondPixels);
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

// The widest build, where the processor has one wider than the baseline;
// elsewhere SEARCH_FAST runs the baseline build, which its own tests check,
// and these tests are skipped.
class WidestKernel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fast_search_has_wider_build())
            GTEST_SKIP() << "this processor runs no wider build of the kernel than the baseline one";
    }
};

TEST(FastSearch, BaselineKernelChoosesTheLiteralColoursAndLeavesTheLiteralResult) {
    Workspace work;
    ASSERT_NE(work.linear, nullptr);
    ASSERT_NE(work.preview, nullptr);
    ASSERT_NE(work.search, nullptr);
    for (const Case& c : all_cases(2)) {
        SCOPED_TRACE(describe(c));
        const CaseLine set = set_up_case(&work, c);
        const int line = set.line;
        ErrorRow literal_current = set.current, literal_next = set.next;
        search_line_colours(work.buffers(), LineRows{line, &literal_current, &literal_next});
        const LineRecord literal_record = work.records[line];
        std::vector<unsigned char> literal_preview(work.preview->rows[line],
                                                   work.preview->rows[line] + kPreviewWidth * kChannels);

        const LineChoice chosen = fast_line_choice(work.search, work.linear, line, &set.current, SEARCH_FAST_BASELINE);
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
TEST_F(WidestKernel, ChoosesWhatTheBaselineKernelChooses) {
    Workspace work;
    ASSERT_NE(work.linear, nullptr);
    ASSERT_NE(work.search, nullptr);
    for (const Case& c : all_cases(4)) {
        SCOPED_TRACE(describe(c));
        const CaseLine set = set_up_case(&work, c);
        const LineChoice baseline =
            fast_line_choice(work.search, work.linear, set.line, &set.current, SEARCH_FAST_BASELINE);
        const LineChoice widest = fast_line_choice(work.search, work.linear, set.line, &set.current, SEARCH_FAST);
        EXPECT_TRUE(same_choice(widest, baseline));
    }
}

void expect_golden_pictures(Search build) {
    for (const char* name : {"chart", "photo_dandelion"}) {
        SCOPED_TRACE(name);
        const std::string dir = std::string(VICLINE_TEST_DATA) + "/golden/" + name;
        Image* input = image_load((dir + "/input").c_str(), nullptr);
        ASSERT_NE(input, nullptr);
        Image* expected = image_load((dir + "/preview").c_str(), nullptr);
        ASSERT_NE(expected, nullptr);
        const std::string cells = test_support::read_file(dir + "/cells.bin");
        ASSERT_EQ(cells.size(), std::size_t{kLines} * kCells);

        Workspace work;
        ASSERT_NE(work.search, nullptr);
        linearise_picture(input, work.linear);
        scale_to_white(work.linear);
        encode_picture(work.buffers(), work.search, kLines, build, nullptr);
        int preview_rows_differing = 0, lines_with_other_codes = 0;
        for (std::uint32_t y = 0; y < kLines; ++y) {
            preview_rows_differing +=
                std::memcmp(work.preview->rows[y], expected->rows[y], kPreviewWidth * kChannels) != 0;
            lines_with_other_codes += std::memcmp(work.records[y].cells, &cells[kCells * y], kCells) != 0;
        }
        EXPECT_EQ(preview_rows_differing, 0);
        EXPECT_EQ(lines_with_other_codes, 0);
        image_destroy(expected);
        image_destroy(input);
    }
}

TEST(FastSearch, BaselineKernelReproducesTheGoldenPictures) { expect_golden_pictures(SEARCH_FAST_BASELINE); }

TEST_F(WidestKernel, ReproducesTheGoldenPictures) { expect_golden_pictures(SEARCH_FAST); }

}  // namespace
