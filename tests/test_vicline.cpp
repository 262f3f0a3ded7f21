// vicline's whole run, from the command line to the exit status: the real
// binary on pictures it must refuse, outputs it cannot create or write, and
// (in-process) a heap that fails at each request a run makes. Every failure
// must end with status 1 and exactly one message line that names the file
// concerned; the progress lines come only from a run that reached the encode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert.h"
#include "fake_heap.h"
#include "process.h"
#include "support.h"

// The sanitizers' shadow memory lifts every figure of resident memory.
#if defined(__SANITIZE_ADDRESS__)
#define VICLINE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VICLINE_TEST_SANITIZED 1
#endif
#endif

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::write_file;

const fs::path kGolden = fs::path(VICLINE_TEST_DATA) / "golden" / "chart";

using test_support::kConversionTimeout;
using test_support::kRefusalTimeout;

std::string golden(const char* file) { return read_file(kGolden / file); }

// A picture file: the header as the writer gives it and a patterned raster.
std::string picture(const char* magic, unsigned width, unsigned height, unsigned pixel_bytes) {
    std::string bytes = std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const std::size_t raster = std::size_t{width} * height * pixel_bytes;
    for (std::size_t i = 0; i < raster; ++i) bytes += static_cast<char>(i * 7 % 251);
    return bytes;
}

// "Line N ..." with N a decimal number.
bool is_progress_line(const std::string& line) {
    const std::size_t digits_end = line.size() >= 4 ? line.size() - 4 : 0;
    if (line.size() < 10 || line.compare(0, 5, "Line ") != 0 || line.compare(digits_end, 4, " ...") != 0) return false;
    for (std::size_t i = 5; i < digits_end; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    return true;
}

struct Errors {
    std::vector<std::string> messages;  // every line that is not a progress line
    std::vector<std::string> progress;
    bool ends_with_line_feed = true;
};

Errors split_errors(const std::string& text) {
    Errors errors;
    errors.ends_with_line_feed = text.empty() || text.back() == '\n';
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        (is_progress_line(line) ? errors.progress : errors.messages).push_back(line);
        start = end + 1;
    }
    return errors;
}

// The first message line, or nothing.
std::string first_message(const Errors& errors) { return errors.messages.empty() ? "" : errors.messages[0]; }

// The progress lines of a run that encoded the whole picture, in order.
void expect_full_progress(const Errors& errors) {
    ASSERT_EQ(errors.progress.size(), 400u);
    for (int line = 0; line < 400; ++line) EXPECT_EQ(errors.progress[line], "Line " + std::to_string(line) + " ...");
}

// Exactly one message line, and it names `file`.
void expect_one_message_naming(const Errors& errors, const std::string& file) {
    EXPECT_TRUE(errors.ends_with_line_feed);
    ASSERT_EQ(errors.messages.size(), 1u) << "messages: " << ::testing::PrintToString(errors.messages);
    EXPECT_NE(errors.messages[0].find(file), std::string::npos) << errors.messages[0];
}

struct BinaryRun {
    int status = -1;  // exit status, or -1 after a signal or the timeout
    bool timed_out = false;
    long peak_kilobytes = 0;  // the binary's peak resident memory
    Errors errors;
    std::string output;  // what it wrote on standard output
};

// Everything below `dir`, as paths relative to it.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(entry.path(), dir));
    return names;
}

class ViclineTest : public test_support::WorkFolderTest {
  protected:
    ViclineTest() : WorkFolderTest("vicline") {}

    fs::path at(const std::string& name) const { return dir_ / name; }
    void put(const std::string& name, const std::string& bytes) const { write_file(at(name), bytes); }

    // Runs the binary in the work directory with `args`, standard error caught
    // outside it; `meanwhile` runs in this process while the binary runs.
    BinaryRun run(const std::vector<std::string>& args, double timeout, const std::function<void()>& meanwhile = {}) {
        const test_support::ProcessRun process = test_support::run_process(VICLINE_BINARY, args, dir_, root_, timeout,
                                                                           test_support::OUTPUT_CAUGHT, [&](pid_t) {
                                                                               if (meanwhile) meanwhile();
                                                                           });
        return BinaryRun{process.status, process.timed_out, process.peak_kilobytes, split_errors(process.errors),
                         process.output};
    }

    static std::vector<std::string> outputs(const std::string& preview = "preview") {
        return {"in", preview, "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"};
    }

    void expect_golden(const std::string& name, const char* golden_file) const {
        EXPECT_TRUE(read_file(at(name)) == golden(golden_file)) << name << " differs from " << golden_file;
    }
};

// ---------------------------------------------------------------------------
// The command line

TEST_F(ViclineTest, ArgumentCountOtherThanSixPrintsUsageAndOpensNothing) {
    // A reader that opened this pipe would wait for a writer forever.
    ASSERT_EQ(mkfifo(at("in.pgm").c_str(), 0644), 0);
    put("in.ppm", golden("input.ppm"));
    const std::set<std::string> before = listing(dir_);
    std::vector<std::string> five = outputs();
    five.pop_back();
    std::vector<std::string> seven = outputs();
    seven.push_back("extra.bin");
    for (const auto& args : {five, seven}) {
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        const BinaryRun result = run(args, kRefusalTimeout);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 1);
        ASSERT_EQ(result.errors.messages.size(), 1u);
        EXPECT_EQ(result.errors.messages[0].rfind("usage: vicline ", 0), 0u) << result.errors.messages[0];
        EXPECT_TRUE(result.errors.progress.empty());
        EXPECT_EQ(listing(dir_), before);
    }
}

TEST_F(ViclineTest, HelpAndVersionPrintOnStandardOutputWithStatusZero) {
    put("in.ppm", golden("input.ppm"));
    const BinaryRun help = run({"--help"}, kRefusalTimeout);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.errors.messages.empty());
    EXPECT_EQ(help.output.rfind("usage: vicline INPUT PREVIEW BITMAP CELLS AUX SCREEN\n", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("-q, --quiet"), std::string::npos) << help.output;

    const BinaryRun version = run({"--version"}, kRefusalTimeout);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.errors.messages.empty());
    EXPECT_EQ(version.output, std::string("vicline ") + VICLINE_VERSION + "\n");
    EXPECT_EQ(listing(dir_), std::set<std::string>{"in.ppm"});
}

// Quiet leaves out the progress lines, not the failures; after "--" even a
// name that looks like an option is a name.
TEST_F(ViclineTest, QuietRunPrintsOnlyItsFailuresAndDoubleDashEndsTheOptions) {
    put("-q.ppm", golden("input.ppm"));
    const BinaryRun result =
        run({"--quiet", "--", "-q", "nowhere/preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"},
            kConversionTimeout);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.messages,
              std::vector<std::string>{"vicline: nowhere/preview.ppm: cannot write the preview: No such file or "
                                       "directory"});
    EXPECT_TRUE(result.errors.progress.empty());
    EXPECT_TRUE(result.output.empty());
    for (const char* file : {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"}) expect_golden(file, file);
}

// --threads N takes any count from 1 and gives the same bytes; a count out of
// range or missing, or a dither strength outside 0..16, is refused before
// anything is written.
TEST_F(ViclineTest, ThreadsGiveTheSameBytesAndABadCountOrStrengthIsRefused) {
    put("in.ppm", golden("input.ppm"));
    for (const char* threads : {"1", "3", "16"}) {
        const BinaryRun result =
            run({"-q", "--threads", threads, "in", "preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"},
                kConversionTimeout);
        EXPECT_EQ(result.status, 0) << threads;
        EXPECT_TRUE(result.errors.messages.empty()) << threads;
        expect_golden("preview.ppm", "preview.ppm");
        for (const char* file : {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"}) expect_golden(file, file);
        for (const char* file : {"preview.ppm", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"})
            fs::remove(at(file));
    }
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--threads", "0", "in", "preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"},
         "vicline: --threads: expected a whole number from 1 to 1024, found '0'"},
        {{"--threads", "two", "in", "preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"},
         "vicline: --threads: expected a whole number from 1 to 1024, found 'two'"},
        {{"--threads"}, "vicline: --threads: value missing"},
        {{"--dither", "17", "in", "preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"},
         "vicline: --dither: expected a whole number from 0 to 16, found '17'"},
        {{"--dither", "-1", "in", "preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"},
         "vicline: --dither: expected a whole number from 0 to 16, found '-1'"},
        {{"--dither", "x", "in", "preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"},
         "vicline: --dither: expected a whole number from 0 to 16, found 'x'"},
        {{"--dither"}, "vicline: --dither: value missing"},
    };
    for (const auto& c : refused) {
        const BinaryRun result = run(c.args, kConversionTimeout);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.errors.messages, std::vector<std::string>{c.message});
        EXPECT_FALSE(fs::exists(at("preview.ppm")));
    }
}

// Writes `bytes` into the pipe at `path` once the binary opens its reading
// end; gives up after ten seconds.
void feed_pipe(const fs::path& path, const std::string& bytes) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int fd = -1;
    // Opening the writing end fails until the binary opens the reading end.
    while (fd < 0 && std::chrono::steady_clock::now() < give_up) {
        fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(fd, 0) << "the binary never opened " << path;
    fcntl(fd, F_SETFL, 0);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    close(fd);
}

// ---------------------------------------------------------------------------
// Runs refused before anything is written: each cause and the message line
// the user gets for it

enum FileKind { REGULAR, DIRECTORY, UNREADABLE, HARD_LINK, SYMBOLIC_LINK };

struct InputFile {
    const char* name;
    std::string bytes;  // the contents, or the target of a link
    FileKind kind = REGULAR;
};

struct RefusalCase {
    const char* test_name;
    std::vector<InputFile> files;
    std::string message;                 // the one line on standard error
    std::vector<std::string> args = {};  // the standard ones if empty
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.test_name; }

class RefusedRun : public ViclineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRun, EndsWithItsOneMessageAndNoOutput) {
    const RefusalCase& c = GetParam();
    for (const InputFile& file : c.files) {
        switch (file.kind) {
            case REGULAR: put(file.name, file.bytes); break;
            case DIRECTORY: fs::create_directory(at(file.name)); break;
            case UNREADABLE:
                // Permissions do not hold the superuser back.
                if (geteuid() == 0) GTEST_SKIP() << "run as root, which reads any file";
                put(file.name, file.bytes);
                fs::permissions(at(file.name), fs::perms::none);
                break;
            case HARD_LINK: fs::create_hard_link(at(file.bytes), at(file.name)); break;
            case SYMBOLIC_LINK: fs::create_symlink(file.bytes, at(file.name)); break;
        }
    }
    const std::set<std::string> before = listing(dir_);
    auto input = [&] { return fs::is_regular_file(at("in.ppm")) ? read_file(at("in.ppm")) : std::string(); };
    const std::string input_before = input();
    const BinaryRun result = run(c.args.empty() ? outputs() : c.args, kRefusalTimeout);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.ends_with_line_feed);
    EXPECT_EQ(result.errors.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(result.errors.progress.empty());
    EXPECT_EQ(listing(dir_), before) << "an output file was created";
    EXPECT_TRUE(input() == input_before) << "the input changed";
}

std::string name_of(const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.test_name; }

const std::string kRgb = picture("P6", 88, 400, 3);
const std::string kRgbHeader = "P6\n88 400\n255\n";
const std::size_t kRgbHeaderBytes = kRgbHeader.size();
const std::string kRgbRaster = kRgb.substr(kRgbHeader.size());

std::vector<std::string> args_with(std::size_t index, const std::string& name) {
    std::vector<std::string> args{"in", "preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"};
    args[index] = name;
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Vicline, RefusedRun,
    ::testing::Values(
        // No file accepted: the reason is about the file the user meant.
        RefusalCase{"NoInputFile",
                    {{"other.ppm", kRgb}},
                    "vicline: in.ppm: cannot open: No such file or directory (no in.pgm or in.pfm either)"},
        RefusalCase{"NameGivenWithItsExtension",
                    {{"in.ppm", kRgb}},
                    "vicline: in.ppm.ppm: cannot open: No such file or directory; in.ppm is a file: give the name "
                    "without \".ppm\"",
                    args_with(0, "in.ppm")},
        RefusalCase{"MissingNameGivenWithAnExtension",
                    {{"other.ppm", kRgb}},
                    "vicline: in.ppm.ppm: cannot open: No such file or directory; the extension is appended: give the "
                    "base name, without \".ppm\"",
                    args_with(0, "in.ppm")},
        RefusalCase{
            "UnreadableFile", {{"in.ppm", kRgb, UNREADABLE}}, "vicline: in.ppm: cannot open: Permission denied"},
        RefusalCase{
            "DirectoryInPlaceOfTheFile", {{"in.ppm", "", DIRECTORY}}, "vicline: in.ppm: cannot read: Is a directory"},
        RefusalCase{"EmptyFile", {{"in.ppm", ""}}, "vicline: in.ppm: file is empty, expected \"P6\" on the first line"},
        RefusalCase{"PlainPpm",
                    {{"in.ppm", "P3\n88 400\n255\n0 0 0\n"}},
                    "vicline: in.ppm: first line is \"P3\" (plain PPM), expected \"P6\""},
        RefusalCase{"GreySavedAsPpm",
                    {{"in.ppm", picture("P5", 88, 400, 1)}},
                    "vicline: in.ppm: first line is \"P5\" (binary PGM), expected \"P6\""},
        RefusalCase{"PamFile",
                    {{"in.ppm", "P7\nWIDTH 88\nHEIGHT 400\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + kRgbRaster}},
                    "vicline: in.ppm: first line is \"P7\" (PAM or word map), expected \"P6\""},
        RefusalCase{"FloatMap",
                    {{"in.pfm", "PF\n88 400\n-1.0\n"}},
                    "vicline: in.pfm: first line is \"PF\" (colour float map), expected \"P7\""},
        RefusalCase{"HeaderOnOneLine",
                    {{"in.ppm", "P6 88 400 255\n" + kRgbRaster}},
                    "vicline: in.ppm: header on one line, expected the magic alone on the first line"},
        RefusalCase{"CarriageReturnLineEnds",
                    {{"in.ppm", "P6\r\n88 400\r\n255\r\n" + kRgbRaster}},
                    "vicline: in.ppm: line ends in CR LF, expected LF alone"},
        RefusalCase{"MagicFollowedByABlank",
                    {{"in.ppm", "P6 \n88 400\n255\n" + kRgbRaster}},
                    "vicline: in.ppm: first line is \"P6 \" (binary PPM), expected \"P6\""},
        RefusalCase{"UnprintableFirstLine",
                    {{"in.ppm", "\x01\"\\" + std::string(30, 'x') + "\n"}},
                    "vicline: in.ppm: first line is \"\\x01\\\"\\\\" + std::string(21, 'x') + "...\", expected \"P6\""},
        // The name is shown escaped as well, and the file's bytes once only.
        RefusalCase{"UnprintableFirstLineOfAnUnprintableName",
                    {{"i\x1b[2Jn.ppm", "\x01x\n"}},
                    "vicline: i\\x1B[2Jn.ppm: first line is \"\\x01x\", expected \"P6\"",
                    {"i\x1b[2Jn", "preview", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"}},
        // The size line.
        RefusalCase{"MagicOnly", {{"in.ppm", "P6\n"}}, "vicline: in.ppm: size line does not hold a width and a height"},
        RefusalCase{"SizeLineWithOneNumber",
                    {{"in.ppm", "P6\n88\n255\n" + kRgbRaster}},
                    "vicline: in.ppm: size line does not hold a width and a height"},
        RefusalCase{"NegativeWidth",
                    {{"in.ppm", "P6\n-88 400\n255\n" + kRgbRaster}},
                    "vicline: in.ppm: width \"-88\" out of range, expected 0 to 4294967295"},
        RefusalCase{"NegativeHeight",
                    {{"in.ppm", "P6\n88 -400\n255\n" + kRgbRaster}},
                    "vicline: in.ppm: height \"-400\" out of range, expected 0 to 4294967295"},
        RefusalCase{"TenDigitSizes",
                    {{"in.ppm", "P6\n9999999999 9999999999\n255\n" + kRgbRaster}},
                    "vicline: in.ppm: width \"9999999999\" out of range, expected 0 to 4294967295"},
        RefusalCase{"PixelCountOverflows32Bits",
                    {{"in.ppm", "P6\n65536 65536\n255\n" + kRgbRaster}},
                    "vicline: in.ppm: header promises 65536 × 65536 pixels (12884901888 bytes), file holds 105600"},
        // 2854344542 × 2154230017 × 3 bytes is 2^64 + 26: a product taken
        // modulo 2^64 would find the 26 bytes that follow enough.
        RefusalCase{"ByteCountOverflows64Bits",
                    {{"in.ppm", "P6\n2854344542 2154230017\n255\n" + kRgbRaster.substr(0, 26)}},
                    "vicline: in.ppm: header promises 2854344542 × 2154230017 pixels (over 2^64 bytes), file holds 26"},
        RefusalCase{"HeaderPromisingGigabytes",
                    {{"in.ppm", "P6\n60000 60000\n255\nxy"}},
                    "vicline: in.ppm: header promises 60000 × 60000 pixels (10800000000 bytes), file holds 2"},
        RefusalCase{
            "ZeroByZero", {{"in.ppm", "P6\n0 0\n255\n"}}, "vicline: in.ppm: picture is 0 × 0, expected 88 × 400"},
        // Rows of no pixels need no raster, but each row still costs a block.
        RefusalCase{"ZeroWidthWithTwoBillionRows",
                    {{"in.ppm", "P6\n0 2000000000\n255\n"}},
                    "vicline: in.ppm: size line gives 2000000000 rows of no pixels"},
        // The maximum value and the samples.
        RefusalCase{"MaximumValue65535",
                    {{"in.ppm", "P6\n88 400\n65535\n" + kRgbRaster + kRgbRaster}},
                    "vicline: in.ppm: maximum value 65535, expected at most 255 (one-byte samples)"},
        RefusalCase{"MaximumValueOfEightDigits",
                    {{"in.ppm", "P6\n88 400\n12345678\n" + kRgbRaster}},
                    "vicline: in.ppm: maximum value 12345678, expected at most 255 (one-byte samples)"},
        RefusalCase{"MaximumValueZero",
                    {{"in.ppm", "P6\n88 400\n0\n" + kRgbRaster}},
                    "vicline: in.ppm: maximum value 0, expected 1 to 255"},
        // The raster's bytes run 0, 7, 14, ...: byte 15 is the first above 100.
        RefusalCase{"SampleAboveTheMaximumValue",
                    {{"in.ppm", "P6\n88 400\n100\n" + kRgbRaster}},
                    "vicline: in.ppm: sample 105 at raster byte 15 is above the maximum value 100"},
        // The raster.
        RefusalCase{"RasterHalfMissing",
                    {{"in.ppm", kRgb.substr(0, kRgb.size() / 2)}},
                    "vicline: in.ppm: header promises 88 × 400 pixels (105600 bytes), file holds 52793"},
        RefusalCase{"RasterShortByOneByte",
                    {{"in.ppm", kRgb.substr(0, kRgb.size() - 1)}},
                    "vicline: in.ppm: header promises 88 × 400 pixels (105600 bytes), file holds 105599"},
        // Pictures read but not taken.
        RefusalCase{"GreyOfTheRightSize",
                    {{"in.pgm", picture("P5", 88, 400, 1)}},
                    "vicline: in.pgm: grey picture, expected an RGB picture (.ppm)"},
        RefusalCase{"GreyTakenBeforeRgb",
                    {{"in.pgm", picture("P5", 88, 400, 1)}, {"in.ppm", kRgb}},
                    "vicline: in.pgm: grey picture, expected an RGB picture (.ppm)"},
        RefusalCase{"WordOfTheRightSize",
                    {{"in.pfm", picture("P7", 88, 400, 4)}},
                    "vicline: in.pfm: word picture, expected an RGB picture (.ppm)"},
        RefusalCase{"RgbOneColumnTooWide",
                    {{"in.ppm", picture("P6", 89, 400, 3)}},
                    "vicline: in.ppm: picture is 89 × 400, expected 88 × 400"},
        RefusalCase{"RgbOneLineTooTall",
                    {{"in.ppm", picture("P6", 88, 401, 3)}},
                    "vicline: in.ppm: picture is 88 × 401, expected 88 × 400"},
        RefusalCase{"GreyOneColumnTooWide",
                    {{"in.pgm", picture("P5", 89, 400, 1)}},
                    "vicline: in.pgm: picture is 89 × 400, expected 88 × 400"},
        // Outputs that are the input, by name or through a link.
        RefusalCase{"PreviewIsTheInput",
                    {{"in.ppm", kRgb}},
                    "vicline: in.ppm: the preview would overwrite the input picture",
                    args_with(1, "in")},
        RefusalCase{"PreviewLinkedToTheInput",
                    {{"in.ppm", kRgb}, {"preview.ppm", "in.ppm", SYMBOLIC_LINK}},
                    "vicline: preview.ppm: the preview would overwrite the input picture"},
        RefusalCase{"DataFileIsTheInput",
                    {{"in.ppm", kRgb}},
                    "vicline: ./in.ppm: a data file would overwrite the input picture",
                    args_with(4, "./in.ppm")},
        RefusalCase{"DataFileLinkedToTheInput",
                    {{"in.ppm", kRgb}, {"screen.bin", "in.ppm", HARD_LINK}},
                    "vicline: screen.bin: a data file would overwrite the input picture"}),
    name_of);

// A pipe cannot tell its length in advance, so a short raster is found only
// when it ends.
TEST_F(ViclineTest, RasterEndingEarlyInAPipeIsRefused) {
    ASSERT_EQ(mkfifo(at("in.ppm").c_str(), 0644), 0);
    const std::string truncated = kRgb.substr(0, kRgb.size() - 1000);
    const BinaryRun result = run(outputs(), kRefusalTimeout, [&] { feed_pipe(at("in.ppm"), truncated); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.messages,
              std::vector<std::string>{"vicline: in.ppm: raster ends after 104600 of 105600 bytes"});
    EXPECT_TRUE(result.errors.progress.empty());
    EXPECT_EQ(listing(dir_), std::set<std::string>{"in.ppm"});
}

// Nor can it bound what its header promises: the picture's own size must,
// before anything is reserved. The bound on peak memory holds for a plain
// build; the sanitizers' own tables lift every figure, so there the refusal
// must cost little more than the usage line does.
TEST_F(ViclineTest, HeaderPromisingGigabytesThroughAPipeIsRefusedInLittleMemory) {
    constexpr long kPeakBoundKilobytes = 16 * 1024;
    const BinaryRun usage = run({}, kRefusalTimeout);
    ASSERT_EQ(usage.status, 1);
    ASSERT_EQ(mkfifo(at("in.ppm").c_str(), 0644), 0);
    const BinaryRun result =
        run(outputs(), kRefusalTimeout, [&] { feed_pipe(at("in.ppm"), "P6\n60000 60000\n255\n"); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.messages,
              std::vector<std::string>{"vicline: in.ppm: picture is 60000 × 60000, expected 88 × 400"});
    EXPECT_EQ(listing(dir_), std::set<std::string>{"in.ppm"});
    EXPECT_LT(result.peak_kilobytes - usage.peak_kilobytes, kPeakBoundKilobytes / 4);
#if !defined(VICLINE_TEST_SANITIZED)
    EXPECT_LT(result.peak_kilobytes, kPeakBoundKilobytes);
#endif
}

// ---------------------------------------------------------------------------
// Full conversions: where the outputs go and what a failed output leaves

TEST_F(ViclineTest, OutputsMayShareAFileAndTheLaterOfTwoSameNamedDataFilesWins) {
    put("in.ppm", golden("input.ppm"));
    // The bitmap file and the auxiliary file are one file: its auxiliary
    // content, written second, is what stays. The other two are not wanted.
    const BinaryRun result =
        run({"in", "preview", "shared.bin", "/dev/null", "shared.bin", "/dev/null"}, kConversionTimeout);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.errors.messages.empty()) << ::testing::PrintToString(result.errors.messages);
    expect_full_progress(result.errors);
    expect_golden("preview.ppm", "preview.ppm");
    expect_golden("shared.bin", "auxreg.bin");
    EXPECT_EQ(listing(dir_), (std::set<std::string>{"in.ppm", "preview.ppm", "shared.bin"}));
}

// A maximum value below 255 is read as the picture it stands for: the run
// gives the very bytes of the same picture written with samples of 0..255.
TEST_F(ViclineTest, APictureWithMaximumValue15ConvertsAsItsSamplesScaledTo255) {
    const std::string golden_input = golden("input.ppm");
    const std::string raster = golden_input.substr(kRgbHeaderBytes);
    std::string levels, scaled;
    for (const char c : raster) {
        const unsigned level = static_cast<unsigned char>(c) >> 4;
        levels += static_cast<char>(level);
        scaled += static_cast<char>(level * 17);
    }
    put("in.ppm", "P6\n88 400\n15\n" + levels);
    put("scaled.ppm", "P6\n88 400\n255\n" + scaled);
    const BinaryRun from_levels =
        run({"-q", "in", "a", "a.bitmap", "a.cells", "a.aux", "a.screen"}, kConversionTimeout);
    const BinaryRun from_scaled =
        run({"-q", "scaled", "b", "b.bitmap", "b.cells", "b.aux", "b.screen"}, kConversionTimeout);
    ASSERT_EQ(from_levels.status, 0);
    ASSERT_EQ(from_scaled.status, 0);
    for (const char* ending : {".ppm", ".bitmap", ".cells", ".aux", ".screen"}) {
        SCOPED_TRACE(ending);
        const std::string converted = read_file(at(std::string("a") + ending));
        EXPECT_FALSE(converted.empty());
        EXPECT_TRUE(converted == read_file(at(std::string("b") + ending)));
    }
}

TEST_F(ViclineTest, MissingPreviewDirectoryStillWritesTheDataFilesThenFails) {
    put("in.ppm", golden("input.ppm"));
    const BinaryRun result = run(outputs("nowhere/preview"), kConversionTimeout);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.messages,
              std::vector<std::string>{"vicline: nowhere/preview.ppm: cannot write the preview: No such file or "
                                       "directory"});
    expect_full_progress(result.errors);
    EXPECT_FALSE(fs::exists(at("nowhere")));
    for (const char* file : {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"}) expect_golden(file, file);
}

const char* const kOutputFiles[] = {"preview.ppm", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"};

std::string output_name(const ::testing::TestParamInfo<int>& info) {
    std::string name = kOutputFiles[info.param];
    return name.substr(0, name.find('.'));
}

// A data file that cannot be opened ends the writing: the files before it are
// complete, it and the later ones are not created.
class UnopenableDataFile : public ViclineTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnopenableDataFile, KeepsTheEarlierFilesAndCreatesNoLaterOne) {
    const int failing = GetParam();  // index into kOutputFiles, 1..4
    put("in.ppm", golden("input.ppm"));
    std::vector<std::string> args = outputs();
    args[1 + failing] = std::string("nowhere/") + kOutputFiles[failing];
    const BinaryRun result = run(args, kConversionTimeout);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.messages, std::vector<std::string>{"vicline: " + args[1 + failing] +
                                                               ": cannot open for writing: No such file or directory"});
    expect_full_progress(result.errors);
    for (int file = 0; file < 5; ++file) {
        SCOPED_TRACE(kOutputFiles[file]);
        if (file < failing) {
            expect_golden(kOutputFiles[file], kOutputFiles[file]);
        } else {
            EXPECT_FALSE(fs::exists(at(kOutputFiles[file])));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Vicline, UnopenableDataFile, ::testing::Values(1, 4), output_name);

// An output on a full device: the write fails, the run says so, and every
// other output is still complete.
class OutputOnAFullDevice : public ViclineTest, public ::testing::WithParamInterface<int> {};

TEST_P(OutputOnAFullDevice, FailsWithAMessageAndTheOtherFilesComplete) {
    const int failing = GetParam();
    put("in.ppm", golden("input.ppm"));
    fs::create_symlink("/dev/full", at(kOutputFiles[failing]));
    const BinaryRun result = run(outputs(), kConversionTimeout);
    EXPECT_EQ(result.status, 1);
    expect_one_message_naming(result.errors, kOutputFiles[failing]);
    EXPECT_NE(first_message(result.errors).find(": No space left on device"), std::string::npos)
        << first_message(result.errors);
    expect_full_progress(result.errors);
    for (int file = 0; file < 5; ++file) {
        SCOPED_TRACE(kOutputFiles[file]);
        if (file != failing) expect_golden(kOutputFiles[file], kOutputFiles[file]);
    }
}

INSTANTIATE_TEST_SUITE_P(Vicline, OutputOnAFullDevice, ::testing::Range(0, 5), output_name);

// ---------------------------------------------------------------------------
// In-process: the heap failing at each request that a run makes

// Runs vicline_convert with its standard error caught in a file.
struct InProcessRun {
    int status;
    Errors errors;
};

InProcessRun run_in_process(const std::vector<std::string>& args, const fs::path& errors_path) {
    std::vector<const char*> names;
    for (const std::string& arg : args) names.push_back(arg.c_str());
    std::fflush(stderr);
    const int saved = dup(2);
    const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors, 2);
    close(errors);
    const int status = vicline_convert(names.data(), false, ConvertSettings{});
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return {status, split_errors(read_file(errors_path))};
}

// Which file a failed run's one message is about: the input picture (-1),
// or an output as an index into kOutputFiles.
int file_named(const std::string& message, const std::string& input_base, const fs::path& dir) {
    for (int file = 0; file < 5; ++file)
        if (message.rfind("vicline: " + (dir / kOutputFiles[file]).string() + ": ", 0) == 0) return file;
    EXPECT_EQ(message.rfind("vicline: " + input_base + ".p", 0), 0u) << message;
    return -1;
}

// Every request the run makes to the heap fails in turn. A run that fails
// before the encode leaves no output; after it, what the outputs' rules say:
// a preview that cannot be written leaves the four data files complete, a data
// file that cannot be opened leaves the earlier ones complete and it and the
// later ones uncreated. Every block taken is released.
TEST_F(ViclineTest, EveryFailedAllocationEndsAsTheRunPromisesAndReleasesAll) {
    put("in.ppm", golden("input.ppm"));
    // Found only when a failed name for in.ppm makes the reader go on.
    put("in.pfm", picture("P7", 88, 400, 4));
    const std::string base = at("in");
    std::vector<std::string> args{base, at("preview")};
    for (const char* file : {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"}) args.push_back(at(file));
    const fs::path errors_path = root_ / "stderr";
    auto remove_outputs = [&] {
        for (const char* file : kOutputFiles) fs::remove(at(file));
    };

    fake_heap_reset();
    const long live_before = fake_heap_live_blocks();
    const InProcessRun clean = run_in_process(args, errors_path);
    const long requests = fake_heap_requests();
    ASSERT_EQ(clean.status, 0);
    ASSERT_TRUE(clean.errors.messages.empty());
    ASSERT_EQ(fake_heap_live_blocks(), live_before);
    ASSERT_GT(requests, 2);

    long failed_runs = 0;
    for (long n = 1; n <= requests; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " fails");
        remove_outputs();
        fake_heap_reset();
        fake_heap_fail_at(n);
        const InProcessRun result = run_in_process(args, errors_path);
        EXPECT_EQ(fake_heap_live_blocks(), live_before);
        const bool encoded = !result.errors.progress.empty();
        if (encoded) expect_full_progress(result.errors);
        // The file the run failed on, or 5 for none.
        int failed_file = 5;
        if (result.status == 0) {
            EXPECT_TRUE(result.errors.messages.empty());
        } else {
            ++failed_runs;
            EXPECT_EQ(result.status, 1);
            ASSERT_EQ(result.errors.messages.size(), 1u);
            failed_file = file_named(result.errors.messages[0], base, dir_);
            EXPECT_EQ(encoded, failed_file >= 0) << result.errors.messages[0];
        }
        for (int file = 0; file < 5; ++file) {
            SCOPED_TRACE(kOutputFiles[file]);
            const bool complete = encoded && (file == 0 ? failed_file != 0 : failed_file == 0 || file < failed_file);
            if (complete) {
                expect_golden(kOutputFiles[file], kOutputFiles[file]);
            } else {
                EXPECT_FALSE(fs::exists(at(kOutputFiles[file])));
            }
        }

        // The library's context comes first. Then the names are joined in the
        // reader's order: a failed ".pgm" name is a missing file, and a failed
        // ".ppm" one sends the reader on to in.pfm.
        if (n == 1) {
            EXPECT_EQ(first_message(result.errors), "vicline: " + base +
                                                        ".ppm: out of memory for the preview and "
                                                        "the working tables");
        }
        if (n == 2) {
            EXPECT_EQ(result.status, 0);
        }
        if (n == 3) {
            EXPECT_NE(first_message(result.errors).find(base + ".pfm"), std::string::npos)
                << first_message(result.errors);
        }
        // The last request is for the last data file, after all the others
        // are written.
        if (n == requests) {
            EXPECT_EQ(failed_file, 4);
        }
    }
    EXPECT_EQ(failed_runs, requests - 1);
    fake_heap_reset();
}

}  // namespace
