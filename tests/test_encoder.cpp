// Tests of the literal encoder: the cell dithering kernel, the line encoder
// and the line colour search. The expected values are worked out by hand from
// small fixtures (a few pixels off a palette colour, one error entry set), so
// that the rounding, tie, bit layout and diffusion rules are each pinned by a
// case that breaks when the rule changes. Whole-picture runs are left to the
// end-to-end tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "colour/palette.h"
#include "encoder/cell.h"
#include "encoder/line.h"
#include "encoder/records.h"
#include "support/image.h"

namespace {

constexpr double kCellBoundValue = 34359738368000.0;  // every cell error lies below it

// The pieces an encode works on, all zero at the start of a test.
class EncoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        linear = linear_image_create();
        preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
        ASSERT_NE(linear, nullptr);
        ASSERT_NE(preview, nullptr);
        for (std::uint32_t y = 0; y < kLines; ++y) {
            std::memset(linear[y], 0, kPictureWidth * kChannels * sizeof(std::int32_t));
            std::memset(preview->rows[y], 0, kPreviewWidth * kChannels);
        }
        records.assign(kLines, LineRecord{});
    }
    void TearDown() override {
        rows_destroy(linear);
        image_destroy(preview);
    }

    void set_pixel(int line, int x, std::int32_t r, std::int32_t g, std::int32_t b) {
        std::int32_t* p = linear_row(linear, static_cast<std::uint32_t>(line)) + kChannels * x;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void set_colour(int line, int x, int colour) {
        set_pixel(line, x, default_palette().linear[colour][0], default_palette().linear[colour][1],
                  default_palette().linear[colour][2]);
    }
    static void set_entry(ErrorRow* row, int entry, std::int32_t value) {
        for (std::uint32_t c = 0; c < kChannels; ++c) row->entry[entry][c] = value;
    }
    PictureBuffers buffers() { return PictureBuffers{linear, records.data(), preview, strength}; }
    LineRows rows(int line) { return LineRows{line, &current, &next}; }
    double cell(int line, int x, int direction, EncodeMode mode, LineColours colours, int code) {
        return encode_cell(buffers(), rows(line), x, direction, mode, colours, code);
    }
    const unsigned char* preview_pixel(int line, int x) const { return preview->rows[line] + kChannels * x; }
    bool preview_is(int line, int x, int colour) const {
        return std::memcmp(preview_pixel(line, x), kDefaultColours[colour], kChannels) == 0;
    }
    void fill_preview(unsigned char value) {
        for (std::uint32_t y = 0; y < kLines; ++y) std::memset(preview->rows[y], value, kPreviewWidth * kChannels);
    }
    void fill_records(unsigned char value) { std::memset(records.data(), value, kRecordTableBytes); }
    // Pseudo-random picture samples up to the palette white and error entries
    // of the size a real run leaves, from a fixed seed.
    void fill_random(int line, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<std::int32_t> samples(0, 47022);
        std::uniform_int_distribution<std::int32_t> entries(-300000, 300000);
        for (int x = 0; x < static_cast<int>(kPictureWidth); ++x)
            set_pixel(line, x, samples(gen), samples(gen), samples(gen));
        for (int j = 0; j < kErrorEntries; ++j)
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                current.entry[j][c] = entries(gen);
                next.entry[j][c] = entries(gen);
            }
    }

    RowTable linear = nullptr;
    Image* preview = nullptr;
    std::vector<LineRecord> records;
    int strength = kFullStrength;  // the dither strength of the encodes
    ErrorRow current{};
    ErrorRow next{};
};

const LineColours kBlack{0, 0, 0};

bool rows_equal(const ErrorRow& a, const ErrorRow& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool entry_equal(const ErrorRow& a, const ErrorRow& b, int j) {
    return std::memcmp(a.entry[j], b.entry[j], sizeof a.entry[j]) == 0;
}

// ---------------------------------------------------------------- kernel

TEST_F(EncoderTest, ErrorEntryIsRoundedToTheNearestStepHalvesUpwards) {
    // Only the last pixel of the cell scanned to the right is lit, so its
    // adjusted value alone makes the error against black: 1000 * V^2.
    const struct {
        std::int32_t entry;
        std::int32_t value;  // 100 plus the rounded entry
    } cases[] = {{7, 100}, {8, 101}, {24, 102}, {-8, 100}, {-9, 99}, {-24, 99}};
    for (const auto& c : cases) {
        current = ErrorRow{};
        set_pixel(0, 7, 100, 100, 100);
        set_entry(&current, 8, c.entry);
        EXPECT_EQ(cell(0, 0, +1, ENCODE_TRIAL, kBlack, 0), 1000.0 * c.value * c.value) << "entry " << c.entry;
    }
}

// At strength S a pixel adds floor((S E + 128) / 256) of its entry E: its
// share, rounded to the nearest step with halves up; nothing at all at 0.
TEST_F(EncoderTest, AWeakerStrengthReadsItsShareOfTheEntryRoundedHalvesUpwards) {
    const struct {
        int strength;
        std::int32_t entry;
        std::int32_t value;  // 100 plus the entry as read
    } cases[] = {            // 120 + 128 and 132 + 128: just below and just above half a step
                 {12, 16, 100 + 1},
                 {12, 10, 100},
                 {12, 11, 100 + 1},
                 // -128 + 128 rounds to 0, -136 + 128 down to -1
                 {8, 48, 100 + 2},
                 {8, -16, 100},
                 {8, -17, 100 - 1},
                 {1, 127, 100},
                 {1, 128, 100 + 1},
                 {1, -129, 100 - 1},
                 {0, 65535, 100},
                 {0, -1048560, 100},
                 {16, -9, 99}};
    for (const auto& c : cases) {
        current = ErrorRow{};
        strength = c.strength;
        set_pixel(0, 7, 100, 100, 100);
        set_entry(&current, 8, c.entry);
        EXPECT_EQ(cell(0, 0, +1, ENCODE_TRIAL, kBlack, 0), 1000.0 * c.value * c.value)
            << "strength " << c.strength << " entry " << c.entry;
    }
}

// At strength 0 the error still goes into the rows as at any other, but no
// pixel reads it: each takes the candidate nearest to it, and a multicolour
// pair the one nearest to both its pixels together.
TEST_F(EncoderTest, AtStrengthZeroEveryPixelTakesItsNearestCandidateAndTheRowsStillFill) {
    fill_random(1, 99);
    strength = 0;
    const LineColours colours{6, 2, 14};
    const int candidates[4] = {colours.background, 5, colours.border, colours.auxiliary};
    const std::int32_t* pixels = linear_row(linear, 1);
    const auto distance = [&](int x, int colour) {
        double sum = 0.0;
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            const double d = pixels[kChannels * x + c] - default_palette().linear[colour][c];
            sum += kDistanceWeights[c] * d * d;
        }
        return sum;
    };
    double hires = 0.0, multicolour = 0.0;
    for (int x = 8; x < 16; ++x) hires += std::min(distance(x, candidates[0]), distance(x, candidates[1]));
    for (int x = 8; x < 16; x += 2) {
        double pair = kCellBoundValue;
        for (const int candidate : candidates)
            pair = std::min(pair, distance(x, candidate) + distance(x + 1, candidate));
        multicolour += pair;
    }
    const ErrorRow before_current = current, before_next = next;
    EXPECT_EQ(cell(1, 8, +1, ENCODE_COMMIT, colours, 5), hires);
    EXPECT_FALSE(rows_equal(next, before_next));
    current = before_current;
    next = before_next;
    EXPECT_EQ(cell(1, 8, +1, ENCODE_TRIAL, colours, kMulticolourFlag | 5), multicolour);
}

TEST_F(EncoderTest, HiresPixelAtEqualDistanceTakesTheBackground) {
    // (15082, 0, 0) lies halfway between black and red (30164, 0, 0).
    const struct {
        int background;
        int code;
        std::int32_t red;
        int bit;
        int painted;
    } cases[] = {
        {0, 2, 15082, 0, 0},  // tie: background black
        {2, 0, 15082, 0, 2},  // tie: background red, though the cell colour is the lower number
        {0, 2, 15083, 1, 2},  // one step nearer red
        {2, 0, 15081, 1, 0},  // one step nearer black
    };
    for (const auto& c : cases)
        for (int direction : {+1, -1}) {
            // The first pixel that the scan visits carries the value.
            const int first = direction > 0 ? 0 : 7;
            for (int x = 0; x < kCellWidth; ++x) set_pixel(0, x, 0, 0, 0);
            set_pixel(0, first, c.red, 0, 0);
            cell(0, 0, direction, ENCODE_TRIAL, LineColours{c.background, 0, 0}, c.code);
            const int bit = records[0].bitmap[0] >> (7 - first) & 1;
            EXPECT_EQ(bit, c.bit) << "red " << c.red << " background " << c.background << " direction " << direction;
            EXPECT_TRUE(preview_is(0, first, c.painted));
        }
}

TEST_F(EncoderTest, HiresCellWithBackgroundEqualToCellColourDiffusesAgainstThatColour) {
    // Colour 3 everywhere but 10 steps more red on the last pixel.
    for (int x = 0; x < kCellWidth; ++x) set_colour(0, x, 3);
    set_pixel(0, 7, default_palette().linear[3][0] + 10, default_palette().linear[3][1],
              default_palette().linear[3][2]);
    EXPECT_EQ(cell(0, 0, +1, ENCODE_COMMIT, LineColours{3, 0, 0}, 3), 299.0 * 10 * 10);
    EXPECT_EQ(records[0].bitmap[0], 0);
    EXPECT_EQ(current.entry[9][0], 70);
    EXPECT_EQ(next.entry[8][0], 50);
}

TEST_F(EncoderTest, MulticolourTiesGoToTheLowerCandidate) {
    // Every pixel exactly on one colour that several candidates share.
    const struct {
        LineColours colours;
        int code;
        int colour;
        std::uint8_t bitmap;
    } cases[] = {
        {{5, 0, 5}, 10, 5, 0x00},  // auxiliary equal to background: never 11
        {{0, 3, 6}, 11, 3, 0xAA},  // cell colour 3 equals border: 10 before 01
        {{4, 7, 7}, 9, 7, 0x55},   // border equals auxiliary: 01 before 11
        {{6, 6, 6}, 14, 6, 0x00},  // all four alike
    };
    for (const auto& c : cases)
        for (int direction : {+1, -1}) {
            for (int x = 0; x < kCellWidth; ++x) set_colour(0, x, c.colour);
            EXPECT_EQ(cell(0, 0, direction, ENCODE_TRIAL, c.colours, c.code), 0.0);
            EXPECT_EQ(records[0].bitmap[0], c.bitmap) << "code " << c.code << " direction " << direction;
        }
}

TEST_F(EncoderTest, LeftmostPixelIsBitSevenInBothScanDirections) {
    // Hires, white = 1, black = 0, left to right: 1 0 0 1 1 1 0 1.
    const int hires[kCellWidth] = {1, 0, 0, 1, 1, 1, 0, 1};
    // Multicolour pairs left to right: auxiliary 11, background 00, cell
    // colour 10, border 01.
    const int pairs[kCellWidth / 2] = {6, 0, 2, 5};
    const LineColours multicolour{0, 5, 6};
    for (int direction : {+1, -1}) {
        fill_records(0x5A);
        for (int i = 0; i < kCellWidth; ++i) set_colour(0, 40 + i, hires[i]);
        EXPECT_EQ(cell(0, 40, direction, ENCODE_TRIAL, kBlack, 1), 0.0);
        EXPECT_EQ(records[0].bitmap[5], 0x9D) << "hires, direction " << direction;
        for (int i = 0; i < kCellWidth; ++i) EXPECT_TRUE(preview_is(0, 40 + i, hires[i])) << "pixel " << i;

        for (int i = 0; i < kCellWidth; ++i) set_colour(0, 40 + i, pairs[i / 2]);
        EXPECT_EQ(cell(0, 40, direction, ENCODE_TRIAL, multicolour, 8 + 2), 0.0);
        EXPECT_EQ(records[0].bitmap[5], 0xC9) << "multicolour, direction " << direction;
        for (int i = 0; i < kCellWidth; ++i) EXPECT_TRUE(preview_is(0, 40 + i, pairs[i / 2])) << "pixel " << i;

        // Only the cell's own byte is written.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(records.data());
        for (std::size_t k = 0; k < kRecordTableBytes; ++k)
            if (k != 5) {
                ASSERT_EQ(bytes[k], 0x5A) << "record byte " << k;
            }
    }
}

TEST_F(EncoderTest, ClampedExcessIsNotDiffused) {
    // The last pixel scanned to the right in the cell at x = 16 reads entry 24.
    const struct {
        std::int32_t linear;
        std::int32_t entry;
        double total;
        std::int32_t error;  // of the clamped pixel against black
    } cases[] = {
        {65535, 16000, 1000.0 * 65535 * 65535, 65535},  // 65535 + 1000 clamps to 65535
        {0, -16000, 0.0, 0},                            // 0 - 1000 clamps to 0
    };
    for (const auto& c : cases) {
        current = ErrorRow{};
        next = ErrorRow{};
        set_pixel(0, 23, c.linear, c.linear, c.linear);
        set_entry(&current, 24, c.entry);
        EXPECT_EQ(cell(0, 16, +1, ENCODE_COMMIT, kBlack, 0), c.total);
        ErrorRow want_current{}, want_next{};
        set_entry(&want_current, 24, c.entry);
        set_entry(&want_current, 25, 7 * c.error);
        set_entry(&want_next, 25, c.error);
        set_entry(&want_next, 24, 5 * c.error);
        set_entry(&want_next, 23, 3 * c.error);
        EXPECT_TRUE(rows_equal(current, want_current)) << "linear " << c.linear;
        EXPECT_TRUE(rows_equal(next, want_next)) << "linear " << c.linear;
    }
}

TEST_F(EncoderTest, EdgePixelDiffusesSevenOneFiveThreeIntoTheGuardEntries) {
    // One lit pixel, the last one the scan visits, against black: its error
    // (100, 200, 300) is diffused 7 ahead, 1 below ahead, 5 below, 3 below behind.
    const struct {
        int x;
        int direction;
        int column;
        int ahead;  // entry of the pixel ahead: a guard
    } cases[] = {{0, -1, 0, 0}, {80, +1, 87, 89}};
    for (const auto& c : cases) {
        current = ErrorRow{};
        next = ErrorRow{};
        for (int x = 0; x < static_cast<int>(kPictureWidth); ++x) set_pixel(0, x, 0, 0, 0);
        set_pixel(0, c.column, 100, 200, 300);
        EXPECT_EQ(cell(0, c.x, c.direction, ENCODE_COMMIT, kBlack, 0),
                  299.0 * 100 * 100 + 587.0 * 200 * 200 + 114.0 * 300 * 300);
        const std::int32_t e[kChannels] = {100, 200, 300};
        ErrorRow want_current{}, want_next{};
        const int below = c.column + 1;
        for (std::uint32_t ch = 0; ch < kChannels; ++ch) {
            want_current.entry[c.ahead][ch] = 7 * e[ch];
            want_next.entry[c.ahead][ch] = 1 * e[ch];
            want_next.entry[below][ch] = 5 * e[ch];
            want_next.entry[below - c.direction][ch] = 3 * e[ch];
        }
        EXPECT_TRUE(rows_equal(current, want_current)) << "x " << c.x;
        EXPECT_TRUE(rows_equal(next, want_next)) << "x " << c.x;
    }
}

TEST_F(EncoderTest, SecondPixelOfPairRoundsItsEntryAndTheFirstPixelsShareTogether) {
    // First pixel 1 against black: d1 = 1, share 7. Second pixel 10 with
    // entry 1: 10 + floor((1 + 7 + 8) / 16) = 11, where rounding the entry
    // and the share apart would give 10.
    const struct {
        int direction;
        int first;   // column of the pair's first pixel, the last pair visited
        int second;  // column of its second pixel
    } cases[] = {{+1, 14, 15}, {-1, 9, 8}};
    for (const auto& c : cases) {
        current = ErrorRow{};
        next = ErrorRow{};
        for (int x = 8; x < 16; ++x) set_pixel(0, x, 0, 0, 0);
        set_pixel(0, c.first, 1, 1, 1);
        set_pixel(0, c.second, 10, 10, 10);
        set_entry(&current, c.second + 1, 1);
        EXPECT_EQ(cell(0, 8, c.direction, ENCODE_COMMIT, kBlack, 8), 1000.0 * (1 * 1 + 11 * 11))
            << "direction " << c.direction;
        // e1 = 1, e2 = 11.
        ErrorRow want_current{}, want_next{};
        const int i = c.first + 1, j = c.second + 1, d = c.direction;
        set_entry(&want_current, j, 1);
        set_entry(&want_current, j + d, 7 * 11);
        set_entry(&want_next, j + d, 11);
        set_entry(&want_next, j, 1 + 5 * 11);
        set_entry(&want_next, i, 5 * 1 + 3 * 11);
        set_entry(&want_next, i - d, 3 * 1);
        EXPECT_TRUE(rows_equal(current, want_current)) << "direction " << c.direction;
        EXPECT_TRUE(rows_equal(next, want_next)) << "direction " << c.direction;
    }
}

TEST_F(EncoderTest, CellTrialLeavesRowsAloneAndCommitRepeatsItChangingOnlyItsWindow) {
    fill_random(7, 12345);
    const ErrorRow current0 = current, next0 = next;
    const LineColours colours{3, 5, 11};
    for (int x : {0, 40, 80})
        for (int direction : {+1, -1})
            for (int code = 0; code < kCellCodes; ++code) {
                SCOPED_TRACE(testing::Message() << "x " << x << " direction " << direction << " code " << code);
                current = current0;
                next = next0;
                // Two trials over different leftovers: what they write is theirs.
                fill_records(0x11);
                fill_preview(0x22);
                const double trial = cell(7, x, direction, ENCODE_TRIAL, colours, code);
                EXPECT_TRUE(rows_equal(current, current0));
                EXPECT_TRUE(rows_equal(next, next0));
                const std::uint8_t bitmap = records[7].bitmap[x / 8];
                unsigned char pixels[kCellWidth * kChannels];
                std::memcpy(pixels, preview_pixel(7, x), sizeof pixels);
                const unsigned char* bytes = reinterpret_cast<const unsigned char*>(records.data());
                for (std::size_t k = 0; k < kRecordTableBytes; ++k)
                    if (k != 7 * sizeof(LineRecord) + x / 8) {
                        ASSERT_EQ(bytes[k], 0x11) << "record byte " << k;
                    }
                for (std::uint32_t y = 0; y < kLines; ++y)
                    for (std::uint32_t k = 0; k < kPreviewWidth * kChannels; ++k)
                        if (y != 7 || k < kChannels * x || k >= kChannels * (x + kCellWidth)) {
                            ASSERT_EQ(preview->rows[y][k], 0x22) << "preview row " << y << " byte " << k;
                        }

                fill_records(0xEE);
                fill_preview(0xDD);
                EXPECT_EQ(cell(7, x, direction, ENCODE_TRIAL, colours, code), trial);
                EXPECT_EQ(records[7].bitmap[x / 8], bitmap);
                EXPECT_EQ(std::memcmp(preview_pixel(7, x), pixels, sizeof pixels), 0);

                EXPECT_EQ(cell(7, x, direction, ENCODE_COMMIT, colours, code), trial);
                EXPECT_EQ(records[7].bitmap[x / 8], bitmap);
                EXPECT_EQ(std::memcmp(preview_pixel(7, x), pixels, sizeof pixels), 0);
                bool changed = false;
                for (int j = 0; j < kErrorEntries; ++j) {
                    const bool inside = j >= x && j <= x + 9;
                    if (!inside) {
                        EXPECT_TRUE(entry_equal(current, current0, j)) << "current entry " << j;
                        EXPECT_TRUE(entry_equal(next, next0, j)) << "next entry " << j;
                    } else if (!entry_equal(current, current0, j) || !entry_equal(next, next0, j)) {
                        changed = true;
                    }
                }
                EXPECT_TRUE(changed);
                EXPECT_GE(trial, 0.0);
                EXPECT_LT(trial, kCellBoundValue);
                EXPECT_EQ(trial, static_cast<double>(static_cast<std::int64_t>(trial)));
            }
}

// ---------------------------------------------------------------- line

TEST_F(EncoderTest, EvenLinesRunRightToLeftAndOddLinesLeftToRight) {
    // One lit pixel at column 44 against black: the current row receives
    // error only ahead of it, so the side that holds error tells the direction.
    const struct {
        int line;
        int direction;
    } cases[] = {{0, -1}, {1, +1}, {2, -1}, {399, +1}};
    for (const auto& c : cases) {
        current = ErrorRow{};
        next = ErrorRow{};
        set_pixel(c.line, 44, 100, 100, 100);
        EXPECT_GT(encode_line(buffers(), rows(c.line), ENCODE_COMMIT, kBlack), 0.0);
        bool left = false, right = false;
        for (int j = 0; j < kErrorEntries; ++j)
            for (std::uint32_t ch = 0; ch < kChannels; ++ch) {
                if (j < 45 && current.entry[j][ch] != 0) left = true;
                if (j > 45 && current.entry[j][ch] != 0) right = true;
            }
        EXPECT_EQ(left, c.direction < 0) << "line " << c.line;
        EXPECT_EQ(right, c.direction > 0) << "line " << c.line;
    }
}

TEST_F(EncoderTest, LineTrialAndCommitMakeTheSameChoices) {
    const struct {
        int line;
        LineColours colours;
    } cases[] = {{6, {3, 5, 11}}, {9, {0, 1, 9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        fill_random(c.line, 777 + c.line);
        const ErrorRow current0 = current, next0 = next;
        fill_records(0x11);
        fill_preview(0x22);
        const double trial = encode_line(buffers(), rows(c.line), ENCODE_TRIAL, c.colours);
        EXPECT_TRUE(rows_equal(current, current0));
        EXPECT_TRUE(rows_equal(next, next0));
        LineRecord record = records[c.line];
        std::vector<unsigned char> row(preview->rows[c.line], preview->rows[c.line] + kPreviewWidth * kChannels);
        for (int k = 0; k < kCells; ++k) EXPECT_LT(record.cells[k], kCellCodes);
        EXPECT_EQ(record.background, 0x11);
        EXPECT_EQ(record.border, 0x11);
        EXPECT_EQ(record.auxiliary, 0x11);
        for (std::uint32_t k = kPictureWidth * kChannels; k < kPreviewWidth * kChannels; ++k)
            ASSERT_EQ(row[k], 0x22) << "swatch byte " << k;

        fill_records(0xEE);
        fill_preview(0xDD);
        EXPECT_EQ(encode_line(buffers(), rows(c.line), ENCODE_COMMIT, c.colours), trial);
        EXPECT_FALSE(rows_equal(current, current0) && rows_equal(next, next0));
        EXPECT_EQ(std::memcmp(&records[c.line], &record, 2 * kCells), 0);
        EXPECT_EQ(std::memcmp(preview->rows[c.line], row.data(), kPictureWidth * kChannels), 0);
        EXPECT_EQ(records[c.line].background, 0xEE);
        EXPECT_EQ(records[c.line].auxiliary, 0xEE);
    }
}

TEST_F(EncoderTest, GuardEntriesNeverReachAPixel) {
    for (int line : {4, 5}) {
        SCOPED_TRACE(testing::Message() << "line " << line);
        fill_random(line, 99 + line);
        const LineColours colours{2, 7, 13};
        for (int guard : {0, kErrorEntries - 1}) {
            set_entry(&current, guard, 0);
            set_entry(&next, guard, 0);
        }
        const double plain = encode_line(buffers(), rows(line), ENCODE_TRIAL, colours);
        const LineRecord record = records[line];
        std::vector<unsigned char> row(preview->rows[line], preview->rows[line] + kPictureWidth * kChannels);
        for (int guard : {0, kErrorEntries - 1}) {
            set_entry(&current, guard, 1000000);
            set_entry(&next, guard, -1000000);
        }
        EXPECT_EQ(encode_line(buffers(), rows(line), ENCODE_TRIAL, colours), plain);
        EXPECT_EQ(std::memcmp(&records[line], &record, 2 * kCells), 0);
        EXPECT_EQ(std::memcmp(preview->rows[line], row.data(), row.size()), 0);
    }
}

// One line of a single colour: the search ends on background, border and
// auxiliary 0, with every cell alike and no error left in the rows.
TEST_F(EncoderTest, UniformBlackOrWhiteLineGetsColoursZeroAndNoError) {
    const struct {
        int line;
        int colour;
        std::uint8_t code;
        std::uint8_t bitmap;
    } cases[] = {
        {0, 0, 0, 0x00},  // black: code 0, every bit background
        {3, 1, 1, 0xFF},  // white: hires code 1 reaches zero before multicolour 9
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colour);
        current = ErrorRow{};
        next = ErrorRow{};
        fill_records(0x77);
        fill_preview(0x66);
        for (int x = 0; x < static_cast<int>(kPictureWidth); ++x) set_colour(c.line, x, c.colour);
        search_line_colours(buffers(), rows(c.line));
        const LineRecord& r = records[c.line];
        EXPECT_EQ(r.background, 0);
        EXPECT_EQ(r.border, 0);
        EXPECT_EQ(r.auxiliary, 0);
        for (int k = 0; k < kCells; ++k) {
            EXPECT_EQ(r.cells[k], c.code) << "cell " << k;
            EXPECT_EQ(r.bitmap[k], c.bitmap) << "cell " << k;
        }
        for (int x = 0; x < static_cast<int>(kPictureWidth); ++x)
            EXPECT_TRUE(preview_is(c.line, x, c.colour)) << "x " << x;
        for (int x = kPictureWidth; x < static_cast<int>(kPreviewWidth); ++x)
            EXPECT_TRUE(preview_is(c.line, x, 0)) << "x " << x;
        EXPECT_TRUE(rows_equal(current, ErrorRow{}));
        EXPECT_TRUE(rows_equal(next, ErrorRow{}));
        EXPECT_EQ(encode_line(buffers(), rows(c.line), ENCODE_TRIAL, kBlack), 0.0);
    }
}

TEST_F(EncoderTest, LineColourTieKeepsTheFirstCandidateInSearchOrder) {
    // Each cell is four pairs of exact palette colours, so several line
    // colours encode the line with no error; the search must end on the first
    // of them in its order (background, then border, then auxiliary), and the
    // later ones listed are checked to tie.
    struct Case {
        int line;
        int pairs[kCells][4];  // pair colours of each cell, left to right
        LineColours first;
        LineColours later[2];
        std::uint8_t codes[kCells];
        std::uint8_t bitmaps[kCells];
    };
    const Case cases[] = {
        // Colours 9 and 12 can be neither a cell colour nor the border, so
        // {background, auxiliary} = {9, 12}: background 9 comes first. Colour 9
        // is then the hires background; colour 12 needs the auxiliary, first
        // reached by multicolour code 8. Line 0 runs right to left, yet cells
        // are numbered from the left.
        {0,
         {{9, 9, 9, 9},
          {9, 9, 9, 9},
          {9, 9, 9, 9},
          {9, 9, 9, 9},
          {9, 9, 9, 9},
          {9, 9, 9, 9},
          {12, 12, 12, 12},
          {12, 12, 12, 12},
          {12, 12, 12, 12},
          {12, 12, 12, 12},
          {12, 12, 12, 12}},
         {9, 0, 12},
         {{9, 1, 12}, {12, 0, 9}},
         {0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8},
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // One cell of black, 1, 5, 6 on black: background 0 and {cell colour,
        // border, auxiliary} = {1, 5, 6}. The lowest border, 1, comes before
        // the lowest auxiliary; then auxiliary 5 with cell colour 6 (code 14):
        // pairs 00, 01, 11, 10.
        {1,
         {{0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 1, 5, 6},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 0, 0, 0}},
         {0, 1, 5},
         {{0, 5, 1}, {0, 1, 6}},
         {0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0},
         {0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        for (int x = 0; x < static_cast<int>(kPictureWidth); ++x) set_colour(c.line, x, c.pairs[x / 8][x % 8 / 2]);
        for (const LineColours& later : c.later) {
            ErrorRow c0{}, n0{};
            EXPECT_EQ(encode_line(buffers(), LineRows{c.line, &c0, &n0}, ENCODE_TRIAL, later), 0.0);
        }
        current = ErrorRow{};
        next = ErrorRow{};
        fill_preview(0x66);
        search_line_colours(buffers(), rows(c.line));
        const LineRecord& r = records[c.line];
        EXPECT_EQ(r.background, c.first.background);
        EXPECT_EQ(r.border, c.first.border);
        EXPECT_EQ(r.auxiliary, c.first.auxiliary);
        for (int k = 0; k < kCells; ++k) {
            EXPECT_EQ(r.cells[k], c.codes[k]) << "cell " << k;
            EXPECT_EQ(r.bitmap[k], c.bitmaps[k]) << "cell " << k;
        }
        const int swatches[kSwatches] = {0, c.first.background, c.first.border, c.first.auxiliary};
        for (int s = 0; s < kSwatches; ++s)
            for (int i = 0; i < kSwatchWidth; ++i)
                EXPECT_TRUE(preview_is(c.line, kPictureWidth + s * kSwatchWidth + i, swatches[s])) << "swatch " << s;
    }
}

}  // namespace
