// The vicline-decode tool as a user runs it: the preview it writes from good
// data files, and each bad file turned into status 1 and one message line
// naming it. The conventions all four programs share are in test_programs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/image.h"
#include "output/decode.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;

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
            case ONE_SHORT:
                bytes.pop_back();
                write(f.file, bytes);
                break;
            case ONE_LONG:
                bytes.push_back(bytes.back());
                write(f.file, bytes);
                break;
            case DIRECTORY:
                fs::remove(path(f.file));
                fs::create_directory(path(f.file));
                break;
            case LAST_BYTE:
                bytes.back() = f.last_byte;
                write(f.file, bytes);
                break;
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

// After "--" a preview base name that begins with "-" is a name; quiet
// changes nothing in a run that prints only its failures.
TEST_F(DecodeToolTest, QuietAndDoubleDashLeaveANameBeginningWithADash) {
    std::string errors, output;
    EXPECT_EQ(run_tool("-q -- " + standard_arguments("-q"), &errors, &output), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(output, "");
    EXPECT_EQ(fs::file_size(path("-q.ppm")), 15u + std::size_t{kPreviewWidth} * kLines * kChannels);
}

TEST_F(DecodeToolTest, AWrongArgumentCountGivesTheUsageLine) {
    std::string errors;
    EXPECT_EQ(
        run_tool(path("bitmap.bin") + " " + path("cells.bin") + " " + path("auxreg.bin") + " " + path("screen.bin"),
                 &errors),
        1);
    EXPECT_EQ(errors, "usage: vicline-decode BITMAP CELLS AUX SCREEN PREVIEW\n");
}

}  // namespace
