// The conventions all five programs share, each program run as a user runs
// it through one table of cases: --help and --version, and either answer to a
// full or closed standard output; -q, --quiet and --; an unknown option (a
// file name to vicline and vicline-decode, which take only exact option
// words); a value missing; a missing input file, in the same words in every
// program; and an output that is an input, refused before anything is
// written, through a symbolic or a hard link too. Every refusal is status 1
// and exactly one line on standard error, and leaves the folder as it was.
// Each program also writes an output of the longest name the system takes,
// and catches the signals that end it from outside, so that no temporary
// file outlives it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#if defined(__linux__)
#include "small_file_system.h"
#endif
#include "support.h"

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::write_file;

const fs::path kGolden = fs::path(VICLINE_TEST_DATA) / "golden" / "chart";

struct Tool {
    const char* name;
    std::string binary;
    bool options_anywhere;               // vicline-prep and vicline-view
    std::vector<std::string> files;      // a good run's file arguments
    std::vector<std::string> overwrite;  // the same with an output that is an input
    std::string overwritten;             // the file that output names, as the message names it
    std::string input_extension;         // what the program appends to files[0]
    std::string valued_option;           // an option that takes a value, or empty
    std::vector<std::string> linked;     // a run whose output is `link`, a link to an input
    std::string link, linked_to;
    int output;                    // the index in `files` of the output named, or -1
    std::string output_extension;  // what the program appends to that name
    bool replaces_links;           // a link at an output name is replaced, not followed
};

std::ostream& operator<<(std::ostream& out, const Tool& tool) { return out << tool.name; }

std::vector<Tool> tools() {
    std::vector<Tool> all = {
        {"vicline",
         VICLINE_BINARY,
         false,
         {"in", "preview", "b.bin", "c.bin", "a.bin", "s.bin"},
         {"in", "in", "b.bin", "c.bin", "a.bin", "s.bin"},
         "in.ppm",
         ".ppm",
         "",
         {"in", "l", "b.bin", "c.bin", "a.bin", "s.bin"},
         "l.ppm",
         "in.ppm",
         1,
         ".ppm",
         false},
        {"vicline-decode",
         VICLINE_DECODE_BINARY,
         false,
         {"b.bin", "c.bin", "a.bin", "s.bin", "rebuilt"},
         {"b.ppm", "c.bin", "a.bin", "s.bin", "b"},
         "b.ppm",
         "",
         "",
         {"b.bin", "c.bin", "a.bin", "s.bin", "l"},
         "l.ppm",
         "b.bin",
         4,
         ".ppm",
         false},
    };
#if defined(VICLINE_PREP_BINARY)
    all.push_back({"vicline-prep",
                   VICLINE_PREP_BINARY,
                   true,
                   {"in.ppm", "out"},
                   {"in.ppm", "in"},
                   "in.ppm",
                   "",
                   "--gamma",
                   {"in.ppm", "l"},
                   "l.ppm",
                   "in.ppm",
                   1,
                   ".ppm",
                   false});
    all.push_back({"vicline-view",
                   VICLINE_VIEW_BINARY,
                   true,
                   {"b.bin", "c.bin", "a.bin", "s.bin", "view"},
                   {"b.png", "c.bin", "a.bin", "s.bin", "b"},
                   "b.png",
                   "",
                   "--scale",
                   {"b.bin", "c.bin", "a.bin", "s.bin", "l"},
                   "l.png",
                   "b.bin",
                   4,
                   ".png",
                   false});
#endif
#if defined(VICLINE_PHOTO_BINARY)
    // Any number of photos; a photo whose outputs include itself (in.ppm is
    // NAME.ppm) is the output that is an input. Its outputs are named after
    // the photo: in.ppm, a link to the photo in.pnm, is one of them.
    all.push_back({"vicline-photo",
                   VICLINE_PHOTO_BINARY,
                   true,
                   {"in.pnm"},
                   {"in.ppm"},
                   "in.ppm",
                   "",
                   "--gamma",
                   {"in.pnm"},
                   "in.ppm",
                   "in.pnm",
                   -1,
                   "",
                   true});
#endif
    return all;
}

enum Outcome {
    SUCCEEDS,        // status 0, nothing on standard error
    ANSWERS,         // status 0, standard output begins with `expected`, nothing on standard error
    REFUSED,         // status 1, the one line `expected` on standard error, the folder unchanged
    REFUSED_NAMING,  // status 1, one line beginning with `expected`, the folder unchanged
};

struct Expectation {
    std::vector<std::string> args;
    test_support::StandardOutput output;
    Outcome outcome;
    std::string expected;
};

struct Case {
    const char* name;
    Expectation (*expect)(const Tool& tool);
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// The line a missing input gets, the same words from every program.
std::string missing(const Tool& tool, const std::string& name) {
    return std::string(tool.name) + ": " + name + tool.input_extension + ": cannot open: No such file or directory";
}

std::vector<std::string> with_first(const Tool& tool, const std::string& word) {
    std::vector<std::string> args = tool.files;
    args[0] = word;
    return args;
}

std::vector<std::string> before_files(const std::vector<std::string>& words, const Tool& tool) {
    std::vector<std::string> args = words;
    args.insert(args.end(), tool.files.begin(), tool.files.end());
    return args;
}

std::string usage(const Tool& tool) { return std::string("usage: ") + tool.name + " "; }

// An answer that standard output does not take is no success.
Expectation unanswered(const Tool& tool, const char* word, test_support::StandardOutput output) {
    const char* reason = output == test_support::OUTPUT_FULL ? "No space left on device" : "Bad file descriptor";
    return Expectation{{word}, output, REFUSED, std::string(tool.name) + ": standard output: cannot write: " + reason};
}

const Case kCases[] = {
    {"Help",
     [](const Tool& tool) {
         return Expectation{{"--help"}, test_support::OUTPUT_CAUGHT, ANSWERS, usage(tool)};
     }},
    {"Version",
     [](const Tool& tool) {
         return Expectation{{"--version"},
                            test_support::OUTPUT_CAUGHT,
                            ANSWERS,
                            std::string(tool.name) + " " + VICLINE_VERSION + "\n"};
     }},
    {"HelpToAFullOutput", [](const Tool& tool) { return unanswered(tool, "--help", test_support::OUTPUT_FULL); }},
    {"VersionToAFullOutput", [](const Tool& tool) { return unanswered(tool, "--version", test_support::OUTPUT_FULL); }},
    {"HelpToAClosedOutput", [](const Tool& tool) { return unanswered(tool, "--help", test_support::OUTPUT_CLOSED); }},
    {"VersionToAClosedOutput",
     [](const Tool& tool) { return unanswered(tool, "--version", test_support::OUTPUT_CLOSED); }},
    {"QuietAndTheEndOfTheOptions",
     [](const Tool& tool) {
         return Expectation{before_files({"-q", "--quiet", "--"}, tool), test_support::OUTPUT_CAUGHT, SUCCEEDS, ""};
     }},
    // Where only exact words are options, an unknown one is the first file.
    {"UnknownOption",
     [](const Tool& tool) {
         if (tool.options_anywhere)
             return Expectation{before_files({"--bogus"}, tool), test_support::OUTPUT_CAUGHT, REFUSED,
                                std::string(tool.name) + ": --bogus: unknown option"};
         return Expectation{with_first(tool, "--bogus"), test_support::OUTPUT_CAUGHT, REFUSED_NAMING,
                            missing(tool, "--bogus")};
     }},
    // Where no option takes a value, the word is one file too many.
    {"ValueMissing",
     [](const Tool& tool) {
         std::vector<std::string> args = tool.files;
         if (!tool.options_anywhere) {
             args.push_back("--scale");
             return Expectation{args, test_support::OUTPUT_CAUGHT, REFUSED_NAMING, usage(tool)};
         }
         args.push_back(tool.valued_option);
         return Expectation{args, test_support::OUTPUT_CAUGHT, REFUSED,
                            std::string(tool.name) + ": " + tool.valued_option + ": value missing"};
     }},
    {"WrongNumberOfFiles",
     [](const Tool& tool) {
         return Expectation{
             {tool.files.begin(), tool.files.end() - 1}, test_support::OUTPUT_CAUGHT, REFUSED_NAMING, usage(tool)};
     }},
    {"MissingInputFile",
     [](const Tool& tool) {
         return Expectation{with_first(tool, "missing"), test_support::OUTPUT_CAUGHT, REFUSED_NAMING,
                            missing(tool, "missing")};
     }},
    // A name can neither break the line nor reach the terminal as control
    // characters: they are shown as \xHH, a backslash as \\.
    {"ControlCharactersInANameAreShownEscaped",
     [](const Tool& tool) {
         return Expectation{with_first(tool, "a\x1b[2J\nb\\c\x7f\x01"), test_support::OUTPUT_CAUGHT, REFUSED_NAMING,
                            missing(tool, "a\\x1B[2J\\x0Ab\\\\c\\x7F\\x01")};
     }},
    {"OutputIsAnInput",
     [](const Tool& tool) {
         return Expectation{tool.overwrite, test_support::OUTPUT_CAUGHT, REFUSED_NAMING,
                            std::string(tool.name) + ": " + tool.overwritten + ": "};
     }},
};

// Everything in `dir` with its contents, to show that a refusal changed
// nothing.
std::set<std::string> snapshot(const fs::path& dir) {
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.insert(entry.path().filename().string() + "=" + read_file(entry.path()));
    return files;
}

// A folder holding every program's inputs under the names of the table; the
// names with another extension are for an output that is an input.
class ProgramFolder : public test_support::WorkFolderTest {
  protected:
    ProgramFolder() : WorkFolderTest("programs") {}

    void SetUp() override {
        WorkFolderTest::SetUp();
        write_file(dir_ / "in.ppm", read_file(kGolden / "input.ppm"));
        write_file(dir_ / "in.pnm", read_file(kGolden / "input.ppm"));
        const std::string bitmap = read_file(kGolden / "bitmap.bin");
        for (const char* name : {"b.bin", "b.ppm", "b.png"}) write_file(dir_ / name, bitmap);
        write_file(dir_ / "c.bin", read_file(kGolden / "cells.bin"));
        write_file(dir_ / "a.bin", read_file(kGolden / "auxreg.bin"));
        write_file(dir_ / "s.bin", read_file(kGolden / "screen.bin"));
    }
};

class Conventions : public ProgramFolder, public ::testing::WithParamInterface<std::tuple<Tool, Case>> {};

TEST_P(Conventions, HoldForEveryProgram) {
    const Tool& tool = std::get<0>(GetParam());
    const Expectation expected = std::get<1>(GetParam()).expect(tool);
    const std::set<std::string> before = snapshot(dir_);
    const test_support::ProcessRun run = test_support::run_process(tool.binary, expected.args, dir_, root_,
                                                                   test_support::kConversionTimeout, expected.output);
    ASSERT_FALSE(run.timed_out);
    switch (expected.outcome) {
        case SUCCEEDS:
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(run.errors, "");
            EXPECT_EQ(run.output, "");
            EXPECT_GT(snapshot(dir_).size(), before.size()) << "no output written";
            break;
        case ANSWERS:
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.errors, "");
            EXPECT_EQ(run.output.rfind(expected.expected, 0), 0u) << run.output;
            EXPECT_EQ(snapshot(dir_), before);
            break;
        case REFUSED:
        case REFUSED_NAMING:
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, "");
            if (expected.outcome == REFUSED) {
                EXPECT_EQ(run.errors, expected.expected + "\n");
            } else {
                EXPECT_EQ(run.errors.rfind(expected.expected, 0), 0u) << run.errors;
                EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
            }
            EXPECT_EQ(snapshot(dir_), before);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Conventions,
                         ::testing::Combine(::testing::ValuesIn(tools()), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Tool, Case>>& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name + "_" + std::get<1>(info.param).name;
                         });

// The names in `dir` and the contents of its regular files, without
// reading a FIFO.
std::set<std::string> names_and_files(const fs::path& dir) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        found.insert(entry.is_regular_file() && !entry.is_symlink() ? name + "=" + read_file(entry.path()) : name);
    }
    return found;
}

class EveryProgram : public ProgramFolder, public ::testing::WithParamInterface<Tool> {};

// An output that is an input through a symbolic or a hard link is refused
// before anything is written, as the name itself is.
TEST_P(EveryProgram, RefusesAnOutputThatIsAnInputThroughALink) {
    const Tool& tool = GetParam();
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        fs::remove(dir_ / tool.link);
        if (symbolic)
            fs::create_symlink(tool.linked_to, dir_ / tool.link);
        else
            fs::create_hard_link(dir_ / tool.linked_to, dir_ / tool.link);
        const std::set<std::string> before = names_and_files(dir_);
        const test_support::ProcessRun run =
            test_support::run_process(tool.binary, tool.linked, dir_, root_, test_support::kConversionTimeout);
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_EQ(run.errors.rfind(std::string(tool.name) + ": ", 0), 0u) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
        EXPECT_EQ(names_and_files(dir_), before);
    }
}

// Each option's help in --help stands apart from its words, so that a word
// or value as wide as the column cannot run into its help.
TEST_P(EveryProgram, HelpSetsEachOptionsHelpApartFromItsWords) {
    const Tool& tool = GetParam();
    const test_support::ProcessRun run =
        test_support::run_process(tool.binary, {"--help"}, dir_, root_, test_support::kConversionTimeout);
    ASSERT_EQ(run.status, 0);
    std::size_t rows = 0;
    for (std::size_t at = 0, end; at < run.output.size(); at = end + 1) {
        end = run.output.find('\n', at);
        if (end == std::string::npos) end = run.output.size();
        const std::string line = run.output.substr(at, end - at);
        if (line.rfind("  -", 0) != 0) continue;
        ++rows;
        EXPECT_NE(line.find("  ", 2), std::string::npos) << line;
    }
    EXPECT_GE(rows, 5u) << run.output;
}

// A --palette that is no built-in name and no good palette file is refused
// with the file's name, the line and what was expected there, in one line
// and before anything is written, whichever program it is given to.
TEST_P(EveryProgram, RefusesABadPaletteBeforeWritingAnything) {
    const Tool& tool = GetParam();
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "10 20 30\n";
    write_file(dir_ / "stray.vpl", "# a palette\n00 00 00\nFF FF FG\n");
    write_file(dir_ / "short.vpl", fifteen);
    write_file(dir_ / "range.gpl", "GIMP Palette\n0 0 0 Black\n255 256 255 White\n");
    const struct {
        const char* value;
        std::string message;  // after "PROGRAM: "
    } cases[] = {
        {"stray.vpl",
         "stray.vpl: line 3: expected three hexadecimal bytes RR GG BB and at most one more field, "
         "found 'FG'"},
        {"short.vpl", "short.vpl: line 15: expected 16 colours, found '15 colours'"},
        {"range.gpl", "range.gpl: line 3: expected a decimal number 0 to 255, found '256'"},
        {"mike-pal.vpl",
         "mike-pal.vpl: no built-in palette (default, mike-pal, mike-ntsc, colodore, 6561-101, "
         "vice-classic, encyclopedia) and no palette file: cannot open: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> args = {"--palette", c.value};
        args.insert(args.end(), tool.files.begin(), tool.files.end());
        const std::set<std::string> before = names_and_files(dir_);
        const test_support::ProcessRun run =
            test_support::run_process(tool.binary, args, dir_, root_, test_support::kConversionTimeout);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, std::string(tool.name) + ": " + c.message + "\n");
        EXPECT_EQ(names_and_files(dir_), before);
    }
}

// A base name of 245 to 251 bytes, which the extension brings to the
// system's longest, is written and written again over the first.
// vicline-photo names its outputs after the photo: a stem of 237 to 243
// bytes brings the longest of them, NAME.preview.ppm, there.
TEST_P(EveryProgram, WritesAnOutputOfTheLongestNameTheSystemTakes) {
    const Tool& tool = GetParam();
    const bool after_photo = tool.output < 0;
    const std::vector<std::string> extensions =
        after_photo ? std::vector<std::string>{".ppm",        ".preview.ppm", ".bitmap.bin", ".cells.bin",
                                               ".auxreg.bin", ".screen.bin",  ".png"}
                    : std::vector<std::string>{tool.output_extension};
    const std::size_t longest = after_photo ? 243 : 251;
    for (const std::size_t length : {longest - 6, longest}) {
        SCOPED_TRACE(length);
        const std::string base(length, 'n');
        std::vector<std::string> args = tool.files;
        if (after_photo) {
            fs::copy_file(dir_ / tool.files[0], dir_ / (base + ".pnm"));
            args[0] = base + ".pnm";
        } else {
            args[static_cast<std::size_t>(tool.output)] = base;
        }
        args.insert(args.begin(), "-q");
        for (int run_number = 0; run_number < 2; ++run_number) {
            const test_support::ProcessRun run =
                test_support::run_process(tool.binary, args, dir_, root_, test_support::kConversionTimeout);
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(run.errors, "");
            for (const std::string& extension : extensions) EXPECT_TRUE(fs::is_regular_file(dir_ / (base + extension)));
        }
        for (const std::string& extension : extensions) fs::remove(dir_ / (base + extension));
        fs::remove(dir_ / (base + ".pnm"));
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_NE(entry.path().filename().string().rfind(".vicline-", 0), 0u) << "left behind: " << entry.path();
    }
}

// The output an earlier run left, replaced: a private file stays private
// (and is a new file, written beside and renamed), and a link at a name the
// user gave stays a link, the file it leads to replaced; a link at a name the
// photo tool makes itself is replaced, and what it led to left as it was.
TEST_P(EveryProgram, ReplacesAnOutputKeepingItsModeAndTheUsersLinks) {
    const Tool& tool = GetParam();
    const std::string output =
        tool.output >= 0 ? tool.files[static_cast<std::size_t>(tool.output)] + tool.output_extension : tool.overwritten;
    std::vector<std::string> args = tool.files;
    args.insert(args.begin(), "-q");
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "through a link" : "the file itself");
        const fs::path file = linked ? root_ / "elsewhere" : dir_ / output;
        fs::remove(dir_ / output);
        write_file(file, "earlier output");
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        if (linked) fs::create_symlink(file, dir_ / output);
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        const test_support::ProcessRun run =
            test_support::run_process(tool.binary, args, dir_, root_, test_support::kConversionTimeout);
        EXPECT_EQ(run.status, 0) << run.errors;
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        if (linked && tool.replaces_links) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(read_file(file), "earlier output");
            EXPECT_FALSE(fs::is_symlink(dir_ / output));
            EXPECT_NE(read_file(dir_ / output), "earlier output");
            continue;
        }
        EXPECT_NE(after.st_ino, before.st_ino) << "written over, not replaced";
        EXPECT_NE(read_file(file), "earlier output");
        EXPECT_EQ(fs::is_symlink(dir_ / output), linked);
        fs::remove(dir_ / output);
        fs::remove(file);
    }
}

// An output that is a FIFO is written into it, in place: what reads it gets
// the whole output, and no temporary file is made beside it.
TEST_P(EveryProgram, WritesAFifoOutputInPlace) {
    const Tool& tool = GetParam();
    const std::string output =
        tool.output >= 0 ? tool.files[static_cast<std::size_t>(tool.output)] + tool.output_extension : tool.overwritten;
    fs::remove(dir_ / output);
    ASSERT_EQ(mkfifo((dir_ / output).c_str(), 0644), 0);
    std::vector<std::string> args = tool.files;
    args.insert(args.begin(), "-q");
    std::string got;
    const test_support::ProcessRun run = test_support::run_process(
        tool.binary, args, dir_, root_, test_support::kConversionTimeout, test_support::OUTPUT_CAUGHT, [&](pid_t) {
            // Open without waiting for the writer; until it comes, a read
            // finds the end, and after it has come and gone too.
            const int fifo = open((dir_ / output).c_str(), O_RDONLY | O_NONBLOCK);
            if (fifo < 0) return;
            char buffer[65536];
            for (int idle = 0; idle < 60000;) {
                const ssize_t n = read(fifo, buffer, sizeof buffer);
                if (n > 0) {
                    got.append(buffer, static_cast<std::size_t>(n));
                    idle = 0;
                } else if (n == 0 && !got.empty()) {
                    break;
                } else {
                    usleep(1000);
                    ++idle;
                }
            }
            close(fifo);
        });
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_GT(got.size(), 100u);
    EXPECT_EQ(got.rfind(tool.output_extension == ".png" ? "\x89PNG" : "P6\n", 0), 0u);
    struct stat info {};
    ASSERT_EQ(lstat((dir_ / output).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().rfind(".vicline-", 0), 0u) << "left behind: " << entry.path();
}

#if defined(__linux__)
// Whether the process catches `signal_number`, from its status in /proc,
// once it runs `binary` (not yet the forked copy of this program).
bool catches(pid_t process, const std::string& binary, int signal_number) {
    std::error_code error;
    if (fs::read_symlink("/proc/" + std::to_string(process) + "/exe", error) != fs::canonical(binary, error))
        return false;
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (signal_number - 1)) & 1u;
    return false;
}

// SIGINT and SIGTERM are caught by every program, so that an output being
// written loses its temporary file first; seen while the program waits for
// its input, a FIFO nothing writes to, and the program still ends by the
// signal, leaving the folder as it was.
TEST_P(EveryProgram, CatchesTheEndingSignalsAndStillEndsByThem) {
    const Tool& tool = GetParam();
    const fs::path input = dir_ / (tool.files[0] + tool.input_extension);
    fs::remove(input);
    ASSERT_EQ(mkfifo(input.c_str(), 0644), 0);
    const std::set<std::string> before = names_and_files(dir_);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        bool caught = false;
        const test_support::ProcessRun run = test_support::run_process(
            tool.binary, tool.files, dir_, root_, test_support::kRefusalTimeout, test_support::OUTPUT_CAUGHT,
            [&](pid_t child) {
                for (int tries = 0; tries < 10000 && !caught; ++tries) {
                    caught = catches(child, tool.binary, SIGINT) && catches(child, tool.binary, SIGTERM);
                    if (!caught) usleep(1000);
                }
                kill(child, signal_number);
            });
        EXPECT_TRUE(caught) << "SIGINT and SIGTERM not caught";
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.signal, signal_number) << "status " << run.status << ": " << run.errors;
        EXPECT_EQ(names_and_files(dir_), before);
    }
}
#endif

#if defined(__linux__)
// Outputs of an earlier run on a file system then filled to its last block
// or its last inode: the next run fails, and leaves every earlier output as
// it was, with no partial file under its name and nothing beside.
TEST_P(EveryProgram, AFullDiskOrNoFreeInodeLeavesEveryEarlierOutputWhole) {
    const Tool& tool = GetParam();
    std::vector<std::string> args = tool.files;
    args.insert(args.begin(), "-q");
    for (const bool inodes : {false, true}) {
        SCOPED_TRACE(inodes ? "no inode" : "no space");
        test_support::SmallFileSystem small(root_ / (inodes ? "inodes" : "space"), inodes ? "nr_inodes=32" : "size=2m");
        if (!small.mounted()) GTEST_SKIP() << small.reason();
        for (const auto& entry : fs::directory_iterator(dir_))
            fs::copy_file(entry.path(), small.path() / entry.path().filename());
        const std::set<std::string> inputs = names_and_files(small.path());
        const test_support::ProcessRun first =
            test_support::run_process(tool.binary, args, small.path(), root_, test_support::kConversionTimeout);
        ASSERT_EQ(first.status, 0) << first.errors;
        const std::set<std::string> earlier = names_and_files(small.path());
        ASSERT_GT(earlier.size(), inputs.size()) << "no output written";
        test_support::fill_up(small.path(), inodes);
        const std::set<std::string> before = names_and_files(small.path());
        const test_support::ProcessRun next =
            test_support::run_process(tool.binary, args, small.path(), root_, test_support::kConversionTimeout);
        EXPECT_EQ(next.status, 1);
        EXPECT_NE(next.errors.find("No space left on device"), std::string::npos) << next.errors;
        EXPECT_TRUE(names_and_files(small.path()) == before) << "an output was changed or a file left beside";
    }
}
#endif

// Runs killed by SIGKILL at random moments, many times: the next run into
// the folder leaves no temporary file behind.
TEST_P(EveryProgram, AfterRunsKilledAtRandomTheNextLeavesNoTemporaryFile) {
    const Tool& tool = GetParam();
    constexpr int kTrials = 16;
    std::vector<std::string> args = tool.files;
    args.insert(args.begin(), "-q");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(test_support::run_process(tool.binary, args, dir_, root_, test_support::kConversionTimeout).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(1234);
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto delay = std::chrono::microseconds(random() % static_cast<unsigned>(whole.count() + 1));
        test_support::run_process(tool.binary, args, dir_, root_, test_support::kConversionTimeout,
                                  test_support::OUTPUT_CAUGHT, [&](pid_t child) {
                                      std::this_thread::sleep_for(delay);
                                      kill(child, SIGKILL);
                                  });
    }
    ASSERT_EQ(test_support::run_process(tool.binary, args, dir_, root_, test_support::kConversionTimeout).status, 0);
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().rfind(".vicline-", 0), 0u) << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Programs, EveryProgram, ::testing::ValuesIn(tools()),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// The same colours by name, as an emulator's file and as a GIMP file give
// the same bytes, the literal search's; the data files they give are
// decoded to their preview only with the same --palette.
TEST_F(ProgramFolder, APaletteByNameOrByEitherFileGivesTheSameBytesAndTheDecoderNeedsTheSame) {
    const char* const colours[16] = {"000000", "FFFFFF", "B61F21", "4DF0FF", "B43FFF", "44E237", "1A34FF", "DCD71B",
                                     "CA5400", "E9B072", "E79293", "9AF7FD", "E09FFF", "8FE493", "8290FF", "E5DE85"};
    std::string vpl = "# mike-pal\n", gpl = "GIMP Palette\nName: mike-pal\nColumns: 8\n";
    for (const char* colour : colours) {
        const std::string hex(colour);
        vpl += hex.substr(0, 2) + " " + hex.substr(2, 2) + " " + hex.substr(4, 2) + " 1\n";
        gpl += std::to_string(std::stoi(hex.substr(0, 2), nullptr, 16)) + " " +
               std::to_string(std::stoi(hex.substr(2, 2), nullptr, 16)) + " " +
               std::to_string(std::stoi(hex.substr(4, 2), nullptr, 16)) + "\tUntitled\n";
    }
    write_file(dir_ / "mike.vpl", vpl);
    write_file(dir_ / "mike.gpl", gpl);
    const char* const suffixes[] = {".ppm", ".b", ".c", ".a", ".s"};
    std::vector<std::string> made[3];
    const char* const palettes[3] = {"mike-pal", "mike.vpl", "mike.gpl"};
    for (int p = 0; p < 3; ++p) {
        const std::string out = std::string("out") + std::to_string(p);
        const test_support::ProcessRun run = test_support::run_process(
            VICLINE_BINARY, {"-q", "--palette", palettes[p], "in", out, out + ".b", out + ".c", out + ".a", out + ".s"},
            dir_, root_, test_support::kConversionTimeout);
        ASSERT_EQ(run.status, 0) << run.errors;
        for (const char* suffix : suffixes) made[p].push_back(read_file(dir_ / (out + suffix)));
    }
    EXPECT_EQ(made[1], made[0]);
    EXPECT_EQ(made[2], made[0]);
    EXPECT_NE(made[0][0], read_file(kGolden / "preview.ppm"));
    // The literal search's data files of the chart in mike-pal.
    const fs::path literal = fs::path(VICLINE_TEST_DATA) / "palettes" / "chart-mike-pal";
    const char* const stored[] = {"bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"};
    for (int f = 0; f < 4; ++f) EXPECT_EQ(made[0][f + 1], read_file(literal / stored[f])) << stored[f];
    const std::vector<std::string> data = {"out0.b", "out0.c", "out0.a", "out0.s"};
    std::vector<std::string> same = {"--palette", "mike.gpl"}, none;
    for (const auto* options : {&same, &none}) {
        std::vector<std::string> args = *options;
        args.insert(args.end(), data.begin(), data.end());
        args.push_back("rebuilt");
        const test_support::ProcessRun run =
            test_support::run_process(VICLINE_DECODE_BINARY, args, dir_, root_, test_support::kConversionTimeout);
        ASSERT_EQ(run.status, 0) << run.errors;
        if (options == &same)
            EXPECT_EQ(read_file(dir_ / "rebuilt.ppm"), made[0][0]);
        else
            EXPECT_NE(read_file(dir_ / "rebuilt.ppm"), made[0][0]);
    }
#if defined(VICLINE_VIEW_BINARY)
    // The view in the palette of the conversion differs from one in the default's.
    std::string views[2];
    for (int v = 0; v < 2; ++v) {
        std::vector<std::string> args = v == 0 ? same : none;
        args.insert(args.end(), data.begin(), data.end());
        args.push_back("view" + std::to_string(v));
        ASSERT_EQ(
            test_support::run_process(VICLINE_VIEW_BINARY, args, dir_, root_, test_support::kConversionTimeout).status,
            0);
        views[v] = read_file(dir_ / ("view" + std::to_string(v) + ".png"));
    }
    EXPECT_FALSE(views[0].empty());
    EXPECT_NE(views[0], views[1]);
#endif
}

#if defined(VICLINE_VIEW_BINARY)

// The two programs that read the data files back say the same of the same
// bad byte, and of a file of another size.
TEST_F(ProgramFolder, ADataFileFaultReadsTheSameFromBothProgramsThatReadTheData) {
    struct Fault {
        const char* file;
        std::size_t size;  // the damaged file's size
        std::size_t at;    // the byte changed, if within it
        char value;
    };
    for (const Fault fault :
         {Fault{"c.bin", 4400, 4399, 16}, Fault{"a.bin", 400, 7, 0x12}, Fault{"s.bin", 400, 0, 0x70},
          Fault{"b.bin", 4399, 4399, 0}, Fault{"s.bin", 401, 401, 0}}) {
        SCOPED_TRACE(std::string(fault.file) + " " + std::to_string(fault.at));
        SetUp();
        std::string bytes = read_file(dir_ / fault.file);
        bytes.resize(fault.size, '\x08');
        if (fault.at < bytes.size()) bytes[fault.at] = fault.value;
        write_file(dir_ / fault.file, bytes);
        const std::vector<std::string> files = {"b.bin", "c.bin", "a.bin", "s.bin", "out"};
        const test_support::ProcessRun decode =
            test_support::run_process(VICLINE_DECODE_BINARY, files, dir_, root_, test_support::kConversionTimeout);
        const test_support::ProcessRun view =
            test_support::run_process(VICLINE_VIEW_BINARY, files, dir_, root_, test_support::kConversionTimeout);
        EXPECT_EQ(decode.status, 1);
        EXPECT_EQ(view.status, 1);
        const std::string decode_prefix = "vicline-decode: ", view_prefix = "vicline-view: ";
        ASSERT_EQ(decode.errors.rfind(decode_prefix + fault.file + ": ", 0), 0u) << decode.errors;
        ASSERT_EQ(view.errors.rfind(view_prefix, 0), 0u) << view.errors;
        EXPECT_EQ(decode.errors.substr(decode_prefix.size()), view.errors.substr(view_prefix.size()));
    }
}

#endif

}  // namespace
