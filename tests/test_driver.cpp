// The whole run, from the command line to the exit status: the real binary on
// pictures it must refuse, outputs it cannot create or write, and (in-process)
// a heap that fails at each request a run makes. Every failure must end with
// status 1 and exactly one message line that names the file concerned; the
// progress lines come only from a run that reached the encode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "fake_heap.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGolden = fs::path(VICLINE_TEST_DATA) / "golden" / "chart";

// Bounds that only a hung run reaches: a full conversion takes seconds, even
// under the sanitizers; a refusal is instant.
constexpr double kConversionTimeout = 300;
constexpr double kRefusalTimeout = 20;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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
    if (line.size() < 10 || line.compare(0, 5, "Line ") != 0 || line.compare(digits_end, 4, " ...") != 0)
        return false;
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
    double seconds = 0;
    Errors errors;
};

// Everything below `dir`, as paths relative to it.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(entry.path(), dir));
    return names;
}

class DriverTest : public ::testing::Test {
protected:
    fs::path root_, dir_;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vicline-driver-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ / "work";
        fs::create_directory(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path at(const std::string& name) const { return dir_ / name; }
    void put(const std::string& name, const std::string& bytes) const { write_file(at(name), bytes); }

    // Runs the binary in the work directory with `args`, standard error caught
    // outside it; `meanwhile` runs in this process while the binary runs.
    BinaryRun run(const std::vector<std::string>& args, double timeout, const std::function<void()>& meanwhile = {}) {
        const fs::path errors_path = root_ / "stderr";
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int nothing = open("/dev/null", O_RDWR);
            if (errors < 0 || nothing < 0 || chdir(dir_.c_str()) != 0) _exit(127);
            dup2(errors, 2);
            dup2(nothing, 0);
            dup2(nothing, 1);
            std::vector<char*> argv{const_cast<char*>(VICLINE_BINARY)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(VICLINE_BINARY, argv.data());
            _exit(127);
        }
        BinaryRun result;
        if (child < 0) return result;
        if (meanwhile) meanwhile();
        int wait_status = 0;
        for (;;) {
            const pid_t done = waitpid(child, &wait_status, WNOHANG);
            if (done == child) break;
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (elapsed.count() > timeout) {
                kill(child, SIGKILL);
                waitpid(child, &wait_status, 0);
                result.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        result.seconds = elapsed.count();
        if (!result.timed_out && WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
        result.errors = split_errors(read_file(errors_path));
        return result;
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

TEST_F(DriverTest, ArgumentCountOtherThanSixPrintsUsageAndOpensNothing) {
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

// ---------------------------------------------------------------------------
// Pictures refused before anything is written

struct InputFile {
    const char* name;
    std::string bytes;  // ignored for a directory
    bool directory = false;
};

struct RefusalCase {
    const char* test_name;
    std::vector<InputFile> files;
    const char* named;   // the file the message must name
    const char* reason;  // a phrase that says why
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.test_name; }

class RefusedInput : public DriverTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    BinaryRun refuse() {
        for (const InputFile& file : GetParam().files) {
            if (file.directory)
                fs::create_directory(at(file.name));
            else
                put(file.name, file.bytes);
        }
        const std::set<std::string> before = listing(dir_);
        const BinaryRun result = run(outputs(), kRefusalTimeout);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 1);
        expect_one_message_naming(result.errors, GetParam().named);
        EXPECT_NE(first_message(result.errors).find(GetParam().reason), std::string::npos)
            << first_message(result.errors);
        EXPECT_TRUE(result.errors.progress.empty());
        EXPECT_EQ(listing(dir_), before) << "an output file was created";
        return result;
    }
};

class RefusedPicture : public RefusedInput {};
class MalformedPicture : public RefusedInput {};

TEST_P(RefusedPicture, EndsWithOneMessageAndNoOutput) { refuse(); }

// Hostile headers must be turned away at once, not after reserving memory.
TEST_P(MalformedPicture, IsRefusedWithinASecond) {
    const BinaryRun result = refuse();
    EXPECT_LT(result.seconds, 1.0);
}

std::string name_of(const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.test_name; }

const std::string kRgb = picture("P6", 88, 400, 3);

INSTANTIATE_TEST_SUITE_P(
    Driver, RefusedPicture,
    ::testing::Values(
        RefusalCase{"GreyOfTheRightSize", {{"in.pgm", picture("P5", 88, 400, 1)}}, "in.pgm", "grey"},
        RefusalCase{"GreyTakenBeforeRgb", {{"in.pgm", picture("P5", 88, 400, 1)}, {"in.ppm", kRgb}}, "in.pgm",
                    "grey"},
        RefusalCase{"WordOfTheRightSize", {{"in.pfm", picture("P7", 88, 400, 4)}}, "in.pfm", "word"},
        RefusalCase{"RgbOneColumnTooWide", {{"in.ppm", picture("P6", 89, 400, 3)}}, "in.ppm", "89 × 400"},
        RefusalCase{"RgbOneLineTooTall", {{"in.ppm", picture("P6", 88, 401, 3)}}, "in.ppm", "88 × 401"},
        RefusalCase{"NoInputFile", {{"other.ppm", kRgb}}, "in.ppm", "in.pgm"},
        RefusalCase{"RasterHalfMissing", {{"in.ppm", kRgb.substr(0, kRgb.size() / 2)}}, "in.ppm", "promises"}),
    name_of);

const std::string kRgbHeader = "P6\n88 400\n255\n";
const std::string kRgbRaster = kRgb.substr(kRgbHeader.size());

INSTANTIATE_TEST_SUITE_P(
    Driver, MalformedPicture,
    ::testing::Values(
        RefusalCase{"EmptyFile", {{"in.ppm", ""}}, "in.ppm", "valid header"},
        RefusalCase{"MagicOnly", {{"in.ppm", "P6\n"}}, "in.ppm", "size line"},
        RefusalCase{"MagicFollowedByABlank", {{"in.ppm", "P6 \n88 400\n255\n" + kRgbRaster}}, "in.ppm",
                    "valid header"},
        RefusalCase{"CarriageReturnLineEnds", {{"in.ppm", "P6\r\n88 400\r\n255\r\n" + kRgbRaster}}, "in.ppm",
                    "valid header"},
        RefusalCase{"HeaderOnOneLine", {{"in.ppm", "P6 88 400 255\n" + kRgbRaster}}, "in.ppm", "valid header"},
        RefusalCase{"SizeLineWithOneNumber", {{"in.ppm", "P6\n88\n255\n" + kRgbRaster}}, "in.ppm", "size line"},
        RefusalCase{"NegativeWidth", {{"in.ppm", "P6\n-88 400\n255\n" + kRgbRaster}}, "in.ppm", "promises"},
        RefusalCase{"NegativeHeight", {{"in.ppm", "P6\n88 -400\n255\n" + kRgbRaster}}, "in.ppm", "promises"},
        RefusalCase{"TenDigitSizes", {{"in.ppm", "P6\n9999999999 9999999999\n255\n" + kRgbRaster}}, "in.ppm",
                    "promises"},
        RefusalCase{"PixelCountOverflows32Bits", {{"in.ppm", "P6\n65536 65536\n255\n" + kRgbRaster}}, "in.ppm",
                    "promises"},
        // 2854344542 × 2154230017 × 3 bytes is 2^64 + 26: a product taken
        // modulo 2^64 would find the 26 bytes that follow enough.
        RefusalCase{"ByteCountOverflows64Bits",
                    {{"in.ppm", "P6\n2854344542 2154230017\n255\n" + kRgbRaster.substr(0, 26)}}, "in.ppm",
                    "promises"},
        RefusalCase{"HeaderPromisingGigabytes", {{"in.ppm", "P6\n60000 60000\n255\nxy"}}, "in.ppm", "promises"},
        RefusalCase{"MaximumValue65535", {{"in.ppm", "P6\n88 400\n65535\n" + kRgbRaster + kRgbRaster}}, "in.ppm",
                    "maximum value"},
        RefusalCase{"ZeroByZero", {{"in.ppm", "P6\n0 0\n255\n"}}, "in.ppm", "0 × 0"},
        // Rows of no pixels need no raster, but each row still costs a block.
        RefusalCase{"ZeroWidthWithTwoBillionRows", {{"in.ppm", "P6\n0 2000000000\n255\n"}}, "in.ppm", "rows"},
        RefusalCase{"DirectoryInPlaceOfTheFile", {{"in.ppm", "", true}}, "in.ppm", "valid header"},
        RefusalCase{"RasterShortByOneByte", {{"in.ppm", kRgb.substr(0, kRgb.size() - 1)}}, "in.ppm", "promises"}),
    name_of);

// A pipe cannot tell its length in advance, so a short raster is found only
// when it ends.
TEST_F(DriverTest, RasterEndingEarlyInAPipeIsRefused) {
    ASSERT_EQ(mkfifo(at("in.ppm").c_str(), 0644), 0);
    const std::string truncated = kRgb.substr(0, kRgb.size() - 1000);
    const BinaryRun result = run(outputs(), kRefusalTimeout, [&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int fd = -1;
        // Opening the writing end fails until the binary opens the reading end.
        while (fd < 0 && std::chrono::steady_clock::now() < give_up) {
            fd = open(at("in.ppm").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(fd, 0) << "the binary never opened in.ppm";
        fcntl(fd, F_SETFL, 0);
        std::size_t sent = 0;
        while (sent < truncated.size()) {
            const ssize_t n = write(fd, truncated.data() + sent, truncated.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    EXPECT_EQ(result.status, 1);
    expect_one_message_naming(result.errors, "in.ppm");
    EXPECT_TRUE(result.errors.progress.empty());
    EXPECT_EQ(listing(dir_), std::set<std::string>{"in.ppm"});
}

// ---------------------------------------------------------------------------
// Full conversions: where the outputs go and what a failed output leaves

TEST_F(DriverTest, PreviewMayReplaceTheInputAndTheLaterOfTwoSameNamedDataFilesWins) {
    put("in.ppm", golden("input.ppm"));
    // The bitmap file and the auxiliary file are one file: its auxiliary
    // content, written second, is what stays.
    const BinaryRun result =
        run({"in", "in", "shared.bin", "cells.bin", "shared.bin", "screen.bin"}, kConversionTimeout);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.errors.messages.empty()) << ::testing::PrintToString(result.errors.messages);
    expect_full_progress(result.errors);
    expect_golden("in.ppm", "preview.ppm");
    expect_golden("shared.bin", "auxreg.bin");
    expect_golden("cells.bin", "cells.bin");
    expect_golden("screen.bin", "screen.bin");
    EXPECT_EQ(listing(dir_), (std::set<std::string>{"in.ppm", "shared.bin", "cells.bin", "screen.bin"}));
}

TEST_F(DriverTest, MissingPreviewDirectoryStillWritesTheDataFilesThenFails) {
    put("in.ppm", golden("input.ppm"));
    const BinaryRun result = run(outputs("nowhere/preview"), kConversionTimeout);
    EXPECT_EQ(result.status, 1);
    expect_one_message_naming(result.errors, "nowhere/preview.ppm");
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
class UnopenableDataFile : public DriverTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnopenableDataFile, KeepsTheEarlierFilesAndCreatesNoLaterOne) {
    const int failing = GetParam();  // index into kOutputFiles, 1..4
    put("in.ppm", golden("input.ppm"));
    std::vector<std::string> args = outputs();
    args[1 + failing] = std::string("nowhere/") + kOutputFiles[failing];
    const BinaryRun result = run(args, kConversionTimeout);
    EXPECT_EQ(result.status, 1);
    expect_one_message_naming(result.errors, args[1 + failing]);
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

INSTANTIATE_TEST_SUITE_P(Driver, UnopenableDataFile, ::testing::Values(1, 4), output_name);

// An output on a full device: the write fails, the run says so, and every
// other output is still complete.
class OutputOnAFullDevice : public DriverTest, public ::testing::WithParamInterface<int> {};

TEST_P(OutputOnAFullDevice, FailsWithAMessageAndTheOtherFilesComplete) {
    const int failing = GetParam();
    put("in.ppm", golden("input.ppm"));
    fs::create_symlink("/dev/full", at(kOutputFiles[failing]));
    const BinaryRun result = run(outputs(), kConversionTimeout);
    EXPECT_EQ(result.status, 1);
    expect_one_message_naming(result.errors, kOutputFiles[failing]);
    expect_full_progress(result.errors);
    for (int file = 0; file < 5; ++file) {
        SCOPED_TRACE(kOutputFiles[file]);
        if (file != failing) expect_golden(kOutputFiles[file], kOutputFiles[file]);
    }
}

INSTANTIATE_TEST_SUITE_P(Driver, OutputOnAFullDevice, ::testing::Range(0, 5), output_name);

// ---------------------------------------------------------------------------
// In-process: the heap failing at each request that a run makes

// Runs vicline_run with its standard error caught in a file.
struct InProcessRun {
    int status;
    Errors errors;
};

InProcessRun run_in_process(const std::vector<std::string>& args, const fs::path& errors_path) {
    std::vector<const char*> argv{"vicline"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    std::fflush(stderr);
    const int saved = dup(2);
    const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors, 2);
    close(errors);
    const int status = vicline_run(static_cast<int>(argv.size()) - 1, argv.data());
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return {status, split_errors(read_file(errors_path))};
}

TEST_F(DriverTest, EveryFailedAllocationEndsAsTheRunPromisesAndReleasesAll) {
    put("in.ppm", golden("input.ppm"));
    // Found only when a failed name for in.ppm makes the reader go on.
    put("in.pfm", picture("P7", 88, 400, 4));
    const std::string base = at("in");
    std::vector<std::string> args{base, at("preview")};
    for (const char* file : {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"}) args.push_back(at(file));
    const fs::path errors_path = root_ / "stderr";
    const char* const data_files[] = {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"};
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
        if (result.status == 0) {
            EXPECT_TRUE(result.errors.messages.empty());
            expect_golden("preview.ppm", "preview.ppm");
        } else {
            ++failed_runs;
            EXPECT_EQ(result.status, 1);
            ASSERT_EQ(result.errors.messages.size(), 1u);
            const std::string& message = result.errors.messages[0];
            EXPECT_TRUE(message.find(base) != std::string::npos || message.find(at("preview.ppm")) != std::string::npos)
                << message;
        }
        // Data files are either complete or never created.
        for (const char* file : data_files) {
            if (encoded) {
                expect_golden(file, file);
            } else {
                EXPECT_FALSE(fs::exists(at(file))) << file;
            }
        }
        if (!encoded) {
            EXPECT_FALSE(fs::exists(at("preview.ppm")));
        }

        // The names are joined in the reader's order: a failed ".pgm" name is
        // a missing file, and a failed ".ppm" one sends the reader on to in.pfm.
        if (n == 1) {
            EXPECT_EQ(result.status, 0);
        }
        if (n == 2) {
            EXPECT_NE(first_message(result.errors).find(base + ".pfm"), std::string::npos)
                << first_message(result.errors);
        }
        // The last request is the preview's name, after the encode.
        if (n == requests) {
            EXPECT_TRUE(encoded);
            EXPECT_EQ(result.status, 1);
            EXPECT_FALSE(fs::exists(at("preview.ppm")));
            EXPECT_NE(first_message(result.errors).find(at("preview.ppm")), std::string::npos);
        }
    }
    EXPECT_EQ(failed_runs, requests - 1);
    fake_heap_reset();
}

}  // namespace
