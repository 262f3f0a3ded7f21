// Tests of the preview rebuilt from the data files: hand-made data whose
// pixels are known decode to exactly those pixels in both kinds of cell, every
// kind of invalid byte is refused without touching the preview, and the
// vicline-decode tool turns each bad file into status 1 and one message line.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "image/image.h"
#include "output/decode.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;

// The palette index of every pixel of a preview row, or -1 for a pixel that
// is no palette colour (the palette's 16 colours are distinct; black is 0).
std::vector<int> row_colours(const Image* preview, std::uint32_t y) {
    std::vector<int> colours;
    for (std::uint32_t x = 0; x < preview->width; ++x) {
        const unsigned char* pixel = preview->rows[y] + kChannels * x;
        int found = -1;
        for (int i = 0; i < kPaletteSize && found < 0; ++i)
            if (std::memcmp(pixel, kPalette[i], kChannels) == 0) found = i;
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
    set_cell(3, 0, 10, 0x27);  // multicolour, cell colour 2: pairs 00 10 01 11
    set_cell(3, 2, 5, 0xB1);   // hires, cell colour 5: bits 1011 0001
    set_cell(3, 10, 15, 0xD8); // multicolour, cell colour 7: pairs 11 01 10 00
    // Line 399, the last bytes of every file: background 9, border 7, aux 15.
    screen[399] = 0x9F;
    aux[399] = 0xF0;
    set_cell(399, 10, 0, 0x0F);  // hires, cell colour 0 (black)

    ASSERT_TRUE(decode_preview(data(), preview, nullptr));

    EXPECT_EQ(row_colours(preview, 3),
              join({{6, 6, 2, 2, 3, 3, 1, 1}, run(8, 6), {5, 6, 5, 5, 6, 6, 6, 5}, run(56, 6),
                    {1, 1, 3, 3, 7, 7, 6, 6}, run(8, 0), run(8, 6), run(8, 3), run(8, 1)}));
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
        EXPECT_FALSE(decode_preview(data(), preview, &report));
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
    EXPECT_FALSE(decode_preview(data(), narrow, &report));
    EXPECT_EQ(report.error, DECODE_BAD_PREVIEW);
    image_destroy(narrow);
}

// The tool's tests run it through the shell and read the exit status as
// POSIX reports it, so Windows builds leave them out.
#if !defined(_WIN32)

// The tool, run as a user runs it, in a scratch directory of its own.
struct DecodeToolTest : ::testing::Test {
    test_support::ScratchDir scratch{"decode"};
    const fs::path dir = scratch.path();

    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        write("bitmap.bin", std::vector<std::uint8_t>(kBitmapFileBytes, 0x5A));
        write("cells.bin", std::vector<std::uint8_t>(kCellFileBytes, 9));
        write("auxreg.bin", std::vector<std::uint8_t>(kAuxFileBytes, 0x30));
        write("screen.bin", std::vector<std::uint8_t>(kScreenFileBytes, 0x6B));
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        test_support::write_file(dir / name, std::string(bytes.begin(), bytes.end()));
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Runs the tool with `arguments` (already quoted as needed); gives the
    // exit status and leaves what it printed on stderr in `errors` and on
    // stdout in `output`, if given.
    int run_tool(const std::string& arguments, std::string* errors, std::string* output = nullptr) const {
        const std::string command = "cd " + dir.string() + " && " + VICLINE_DECODE_BINARY + " " + arguments + " 2>" +
                                    path("stderr.txt") + " >" + path("stdout.txt");
        const int status = std::system(command.c_str());
        *errors = read_file(path("stderr.txt"));
        if (output) *output = read_file(path("stdout.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string standard_arguments(const std::string& preview) const {
        return path("bitmap.bin") + " " + path("cells.bin") + " " + path("auxreg.bin") + " " + path("screen.bin") +
               " " + preview;
    }
};

TEST_F(DecodeToolTest, ValidFilesGiveThePreviewWithExtensionAppendedAndSilence) {
    std::string errors;
    EXPECT_EQ(run_tool(standard_arguments(path("rebuilt")), &errors), 0);
    EXPECT_EQ(errors, "");
    const std::string written = read_file(path("rebuilt.ppm"));
    const std::string header = "P6\n120 400\n255\n";
    ASSERT_EQ(written.size(), header.size() + std::size_t{kPreviewWidth} * kLines * kChannels);
    EXPECT_EQ(written.substr(0, header.size()), header);
    EXPECT_FALSE(fs::exists(path("rebuilt")));
}

enum Damage { REMOVED, ONE_SHORT, ONE_LONG, DIRECTORY, LAST_BYTE };

// A damage to one of the valid files, and a phrase the message must hold
// besides the file's name.
struct ToolFailure {
    const char* name;
    const char* file;
    Damage damage;
    std::uint8_t last_byte;  // for LAST_BYTE
    const char* phrase;
};

const ToolFailure kToolFailures[] = {
    {"missing bitmap file", "bitmap.bin", REMOVED, 0, "cannot open"},
    {"bitmap file one byte short", "bitmap.bin", ONE_SHORT, 0, "4399 bytes, expected 4400"},
    {"cell-code file one byte long", "cells.bin", ONE_LONG, 0, "4401 bytes, expected 4400"},
    {"aux file one byte short", "auxreg.bin", ONE_SHORT, 0, "399 bytes, expected 400"},
    {"screen file is a directory", "screen.bin", DIRECTORY, 0, "cannot read"},
    {"cell code 16", "cells.bin", LAST_BYTE, 16, "cell code 16 at byte 4399 (line 399, cell 10)"},
    {"aux byte with low bits", "auxreg.bin", LAST_BYTE, 0x12, "0x12 at line 399 has low bits set"},
    {"screen byte without bit 3", "screen.bin", LAST_BYTE, 0xF7, "0xF7 at line 399 lacks bit 3"},
};

TEST_F(DecodeToolTest, EachBadDataFileGivesStatusOneAndOneLineNamingIt) {
    for (const ToolFailure& f : kToolFailures) {
        SCOPED_TRACE(f.name);
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        SetUp();
        const std::string contents = read_file(path(f.file));
        std::vector<std::uint8_t> bytes(contents.begin(), contents.end());
        switch (f.damage) {
            case REMOVED: fs::remove(path(f.file)); break;
            case ONE_SHORT: bytes.pop_back(); write(f.file, bytes); break;
            case ONE_LONG: bytes.push_back(bytes.back()); write(f.file, bytes); break;
            case DIRECTORY: fs::remove(path(f.file)); fs::create_directory(path(f.file)); break;
            case LAST_BYTE: bytes.back() = f.last_byte; write(f.file, bytes); break;
        }
        std::string errors;
        EXPECT_EQ(run_tool(standard_arguments(path("rebuilt")), &errors), 1);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(errors.rfind("vicline-decode: " + path(f.file) + ": ", 0), 0u) << errors;
        EXPECT_NE(errors.find(f.phrase), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(path("rebuilt.ppm")));
    }
}

TEST_F(DecodeToolTest, APreviewThatCannotBeWrittenGivesStatusOneAndNamesIt) {
    std::string errors;
    EXPECT_EQ(run_tool(standard_arguments(path("no-such-dir/rebuilt")), &errors), 1);
    EXPECT_EQ(errors, "vicline-decode: " + path("no-such-dir/rebuilt") +
                          ".ppm: cannot write the preview: No such file or directory\n");
}

TEST_F(DecodeToolTest, HelpVersionQuietAndDoubleDashFollowTheConventions) {
    std::string errors, output;
    EXPECT_EQ(run_tool("--help", &errors, &output), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(output.rfind("usage: vicline-decode BITMAP CELLS AUX SCREEN PREVIEW\n", 0), 0u) << output;
    EXPECT_NE(output.find("--version"), std::string::npos) << output;

    EXPECT_EQ(run_tool("--version", &errors, &output), 0);
    EXPECT_EQ(output, std::string("vicline-decode ") + VICLINE_VERSION + "\n");

    // An answer that standard output does not take is no success.
    fs::remove(path("stdout.txt"));
    fs::create_symlink("/dev/full", path("stdout.txt"));
    EXPECT_EQ(run_tool("--help", &errors), 1);
    EXPECT_EQ(errors, "vicline-decode: cannot write to standard output: No space left on device\n");
    fs::remove(path("stdout.txt"));

    // After "--" a preview base name that begins with "-" is a name.
    EXPECT_EQ(run_tool("-q -- " + standard_arguments("-q"), &errors, &output), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(output, "");
    EXPECT_EQ(fs::file_size(path("-q.ppm")), 15u + std::size_t{kPreviewWidth} * kLines * kChannels);
}

TEST_F(DecodeToolTest, AWrongArgumentCountGivesTheUsageLine) {
    std::string errors;
    EXPECT_EQ(run_tool(path("bitmap.bin") + " " + path("cells.bin") + " " + path("auxreg.bin") + " " +
                           path("screen.bin"),
                       &errors),
              1);
    EXPECT_EQ(errors, "usage: vicline-decode BITMAP CELLS AUX SCREEN PREVIEW\n");
}

#endif  // !defined(_WIN32)

}  // namespace
