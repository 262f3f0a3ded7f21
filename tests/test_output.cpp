// Tests of the four data files written from the record table: their sizes,
// where each line's bytes land, the packing of the register bytes, and what
// is left on disk when a file cannot be opened or written.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoder/records.h"
#include "output/data_files.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using test_support::read_file;

struct Registers {
    std::uint8_t background, border, auxiliary;
    std::uint8_t auxiliary_byte, screen_byte;  // as the files must hold them
};

// Lines 0, 1 and 2 carry the extremes and one mixed case of the packing.
constexpr Registers kPacking[] = {
    {0, 0, 0, 0x00, 0x08},
    {15, 7, 15, 0xF0, 0xFF},
    {6, 3, 1, 0x10, 0x6B},
};

// Every bitmap byte and cell code distinct from those of its neighbours, so a
// byte in the wrong place or from the wrong field shows.
std::uint8_t bitmap_byte(std::uint32_t y, int k) { return static_cast<std::uint8_t>(37 * (11 * y + k) + 5); }
std::uint8_t cell_code(std::uint32_t y, int k) { return static_cast<std::uint8_t>((3 * y + k) % 16); }

std::vector<LineRecord> hand_made_records() {
    std::vector<LineRecord> records(kLines);
    for (std::uint32_t y = 0; y < kLines; ++y) {
        LineRecord& record = records[y];
        for (int k = 0; k < kCells; ++k) {
            record.bitmap[k] = bitmap_byte(y, k);
            record.cells[k] = cell_code(y, k);
        }
        record.background = static_cast<std::uint8_t>(y % 16);
        record.border = static_cast<std::uint8_t>(y / 16 % 8);
        record.auxiliary = static_cast<std::uint8_t>(15 - y % 16);
    }
    for (std::uint32_t y = 0; y < std::size(kPacking); ++y) {
        records[y].background = kPacking[y].background;
        records[y].border = kPacking[y].border;
        records[y].auxiliary = kPacking[y].auxiliary;
    }
    return records;
}

std::uint8_t byte_at(const std::string& file, std::size_t i) { return static_cast<std::uint8_t>(file[i]); }

class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        for (const char* name : {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"})
            paths.push_back((dir / name).string());
    }
    bool write(WriteReport* report) {
        const char* names[kDataFiles] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), paths[3].c_str()};
        return write_encoded_files(records.data(), names, report);
    }

    // File `file` holds `per_cell(y, k)` at byte 11·y + k.
    void expect_cell_file(int file, std::uint8_t (*per_cell)(std::uint32_t, int)) const {
        const std::string bytes = read_file(paths[file]);
        ASSERT_EQ(bytes.size(), 4400u);
        for (std::uint32_t y = 0; y < kLines; ++y)
            for (int k = 0; k < kCells; ++k)
                ASSERT_EQ(byte_at(bytes, 11 * y + k), per_cell(y, k)) << "line " << y << " cell " << k;
    }
    void expect_bitmap_file_complete() const { expect_cell_file(0, bitmap_byte); }
    void expect_cell_file_complete() const { expect_cell_file(1, cell_code); }
    void expect_register_files_complete() const {
        const std::string aux = read_file(paths[2]);
        const std::string screen = read_file(paths[3]);
        ASSERT_EQ(aux.size(), 400u);
        ASSERT_EQ(screen.size(), 400u);
        for (std::uint32_t y = 0; y < std::size(kPacking); ++y) {
            EXPECT_EQ(byte_at(aux, y), kPacking[y].auxiliary_byte) << "line " << y;
            EXPECT_EQ(byte_at(screen, y), kPacking[y].screen_byte) << "line " << y;
        }
        for (std::uint32_t y = 0; y < kLines; ++y) {
            const LineRecord& r = records[y];
            ASSERT_EQ(byte_at(aux, y), r.auxiliary * 16) << "line " << y;
            ASSERT_EQ(byte_at(screen, y), r.background * 16 + 8 + r.border) << "line " << y;
        }
    }

    test_support::ScratchDir scratch{"output"};
    const fs::path dir = scratch.path();
    std::vector<std::string> paths;
    std::vector<LineRecord> records = hand_made_records();
};

TEST_F(OutputTest, FilesHoldEachLinesBytesInPlaceWithPackedRegisters) {
    WriteReport report;
    ASSERT_TRUE(write(&report));
    EXPECT_EQ(report.unopened, -1);
    EXPECT_EQ(report.unwritten, -1);
    expect_bitmap_file_complete();
    expect_cell_file_complete();
    expect_register_files_complete();
}

TEST_F(OutputTest, ExistingLongerFilesAreEmptiedFirst) {
    for (const std::string& path : paths) std::ofstream(path, std::ios::binary) << std::string(10000, '\xEE');
    ASSERT_TRUE(write(nullptr));
    expect_bitmap_file_complete();
    expect_cell_file_complete();
    expect_register_files_complete();
}

TEST_F(OutputTest, UnopenableFileStopsTheWritingAndLeavesLaterFilesAlone) {
    paths[2] = (dir / "missing" / "auxreg.bin").string();
    WriteReport report;
    EXPECT_FALSE(write(&report));
    EXPECT_EQ(report.unopened, 2);
    EXPECT_EQ(report.unwritten, -1);
    expect_bitmap_file_complete();
    expect_cell_file_complete();
    EXPECT_FALSE(fs::exists(paths[3]));
}

// Windows has no device that refuses every write: its builds leave this out.
#if !defined(_WIN32)
// The cell-code file overflows the stream's buffer, so its failure shows while
// writing; the 400 screen-register bytes fit, so theirs shows only on closing.
TEST_F(OutputTest, WriteOrCloseFailureIsReportedAndLaterFilesAreStillWritten) {
    const std::vector<std::string> names = paths;
    for (int failing : {1, 3}) {
        SCOPED_TRACE("failing file " + std::to_string(failing));
        paths = names;
        paths[failing] = "/dev/full";
        WriteReport report;
        EXPECT_FALSE(write(&report));
        EXPECT_EQ(report.unwritten, failing);
        EXPECT_EQ(report.unopened, -1);
        expect_bitmap_file_complete();
        if (failing == 1) expect_register_files_complete();
        if (failing == 3) expect_cell_file_complete();
    }
}
#endif  // !defined(_WIN32)

// With two files failing, the report names the first; the screen-register
// file after both is still written in full.
TEST_F(OutputTest, TheFirstOfTwoUnwritableFilesIsTheOneReported) {
    paths[0] = "/dev/full";
    paths[2] = "/dev/full";
    WriteReport report;
    EXPECT_FALSE(write(&report));
    EXPECT_EQ(report.unwritten, 0);
    EXPECT_EQ(report.unopened, -1);
    expect_cell_file_complete();
    EXPECT_EQ(read_file(paths[3]).size(), 400u);
}

}  // namespace
