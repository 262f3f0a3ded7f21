// Tests of the preview rebuilt from the data files: hand-made data whose
// pixels are known decode to exactly those pixels in both kinds of cell, and
// every kind of invalid byte is refused without touching the preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "support/image.h"
#include "output/decode.h"

namespace {

// The palette index of every pixel of a preview row, or -1 for a pixel that
// is no palette colour (the palette's 16 colours are distinct; black is 0).
std::vector<int> row_colours(const Image* preview, std::uint32_t y) {
    std::vector<int> colours;
    for (std::uint32_t x = 0; x < preview->width; ++x) {
        const unsigned char* pixel = preview->rows[y] + kChannels * x;
        int found = -1;
        for (int i = 0; i < kPaletteSize && found < 0; ++i)
            if (std::memcmp(pixel, kDefaultColours[i], kChannels) == 0) found = i;
        colours.push_back(found);
    }
    return colours;
}

// `count` pixels of `colour`, to write an expected row as runs.
std::vector<int> run(int count, int colour) { return std::vector<int>(static_cast<std::size_t>(count), colour); }

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Data files of a picture that is white everywhere (hires code 0, all bits
// clear, background 1, border 0, auxiliary 0), with a few lines made by hand.
struct DecodeTest : ::testing::Test {
    std::vector<std::uint8_t> bitmap = std::vector<std::uint8_t>(kBitmapFileBytes, 0);
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(kCellFileBytes, 0);
    std::vector<std::uint8_t> aux = std::vector<std::uint8_t>(kAuxFileBytes, 0x00);
    std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(kScreenFileBytes, 0x18);
    Image* preview = nullptr;

    void SetUp() override {
        preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
        ASSERT_NE(preview, nullptr);
    }
    void TearDown() override { image_destroy(preview); }

    void set_cell(std::uint32_t line, int cell, std::uint8_t code, std::uint8_t bits) {
        cells[kCells * line + cell] = code;
        bitmap[kCells * line + cell] = bits;
    }
    EncodedData data() const { return {bitmap.data(), cells.data(), aux.data(), screen.data()}; }
};

TEST_F(DecodeTest, HandMadeLinesDecodeToTheirPixelsInBothCellKindsAndSwatches) {
    // Line 3: background 6, border 3, auxiliary 1, all four distinct.
    screen[3] = 0x6B;
    aux[3] = 0x10;
    set_cell(3, 0, 10, 0x27);   // multicolour, cell colour 2: pairs 00 10 01 11
    set_cell(3, 2, 5, 0xB1);    // hires, cell colour 5: bits 1011 0001
    set_cell(3, 10, 15, 0xD8);  // multicolour, cell colour 7: pairs 11 01 10 00
    // Line 399, the last bytes of every file: background 9, border 7, aux 15.
    screen[399] = 0x9F;
    aux[399] = 0xF0;
    set_cell(399, 10, 0, 0x0F);  // hires, cell colour 0 (black)

    ASSERT_TRUE(decode_preview(data(), kDefaultColours, preview, nullptr));

    EXPECT_EQ(row_colours(preview, 3), join({{6, 6, 2, 2, 3, 3, 1, 1},
                                             run(8, 6),
                                             {5, 6, 5, 5, 6, 6, 6, 5},
                                             run(56, 6),
                                             {1, 1, 3, 3, 7, 7, 6, 6},
                                             run(8, 0),
                                             run(8, 6),
                                             run(8, 3),
                                             run(8, 1)}));
    EXPECT_EQ(row_colours(preview, 399),
              join({run(80, 9), {9, 9, 9, 9, 0, 0, 0, 0}, run(8, 0), run(8, 9), run(8, 7), run(8, 15)}));
    const std::vector<int> plain = join({run(88, 1), run(8, 0), run(8, 1), run(16, 0)});
    for (std::uint32_t y = 0; y < kLines; ++y)
        if (y != 3 && y != 399) {
            ASSERT_EQ(row_colours(preview, y), plain) << "line " << y;
        }
}

// One invalid byte planted in otherwise valid data, and what must be reported.
struct InvalidCase {
    const char* name;
    int file;  // 1 cells, 2 aux, 3 screen
    std::size_t offset;
    std::uint8_t value;
    DecodeError error;
};

const InvalidCase kInvalidCases[] = {
    {"cell code 16 at the first byte", 1, 0, 16, DECODE_CELL_CODE},
    {"cell code 255 at the last byte", 1, kCellFileBytes - 1, 255, DECODE_CELL_CODE},
    {"aux byte with bit 0 set", 2, 0, 0x01, DECODE_AUX_BYTE},
    {"aux byte with bit 3 set at the last line", 2, kAuxFileBytes - 1, 0x18, DECODE_AUX_BYTE},
    {"screen byte 0", 3, 0, 0x00, DECODE_SCREEN_BYTE},
    {"screen byte 0xF7 at the last line", 3, kScreenFileBytes - 1, 0xF7, DECODE_SCREEN_BYTE},
};

TEST_F(DecodeTest, EachKindOfInvalidByteIsRefusedWithItsPlaceAndThePreviewLeftAlone) {
    for (const InvalidCase& c : kInvalidCases) {
        SCOPED_TRACE(c.name);
        // The highest valid values everywhere else, so that a check one off
        // the limit reports the wrong byte.
        cells.assign(kCellFileBytes, 15);
        aux.assign(kAuxFileBytes, 0xF0);
        screen.assign(kScreenFileBytes, 0x08);
        std::vector<std::uint8_t>* files[] = {nullptr, &cells, &aux, &screen};
        (*files[c.file])[c.offset] = c.value;
        for (std::uint32_t y = 0; y < kLines; ++y) std::memset(preview->rows[y], 0xA5, kPreviewWidth * kChannels);

        DecodeReport report{DECODE_OK, 0, 0};
        EXPECT_FALSE(decode_preview(data(), kDefaultColours, preview, &report));
        EXPECT_EQ(report.error, c.error);
        EXPECT_EQ(report.offset, c.offset);
        EXPECT_EQ(report.value, c.value);
        bool untouched = true;
        for (std::uint32_t y = 0; y < kLines; ++y)
            for (std::uint32_t i = 0; i < kPreviewWidth * kChannels; ++i) untouched &= preview->rows[y][i] == 0xA5;
        EXPECT_TRUE(untouched);
    }
}

TEST_F(DecodeTest, APictureOfAnotherShapeIsRefused) {
    Image* narrow = image_create(kPictureWidth, kLines, PIXEL_RGB);
    ASSERT_NE(narrow, nullptr);
    DecodeReport report{DECODE_OK, 0, 0};
    EXPECT_FALSE(decode_preview(data(), kDefaultColours, narrow, &report));
    EXPECT_EQ(report.error, DECODE_BAD_PREVIEW);
    image_destroy(narrow);
}

}  // namespace
