// The conventions all five programs share, each program run as a user runs
// it through one table of cases: --help and --version, and either answer to a
// full or closed standard output; -q, --quiet and --; an unknown option (a
// file name to vicline and vicline-decode, which take only exact option
// words); a value missing; a missing input file, in the same words in every
// program; and an output that is an input, refused before anything is
// written. Every refusal is status 1 and exactly one line on standard error,
// and leaves the folder as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "process.h"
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
         ""},
        {"vicline-decode",
         VICLINE_DECODE_BINARY,
         false,
         {"b.bin", "c.bin", "a.bin", "s.bin", "rebuilt"},
         {"b.ppm", "c.bin", "a.bin", "s.bin", "b"},
         "b.ppm",
         "",
         ""},
    };
#if defined(VICLINE_PREP_BINARY)
    all.push_back(
        {"vicline-prep", VICLINE_PREP_BINARY, true, {"in.ppm", "out"}, {"in.ppm", "in"}, "in.ppm", "", "--gamma"});
    all.push_back({"vicline-view",
                   VICLINE_VIEW_BINARY,
                   true,
                   {"b.bin", "c.bin", "a.bin", "s.bin", "view"},
                   {"b.png", "c.bin", "a.bin", "s.bin", "b"},
                   "b.png",
                   "",
                   "--scale"});
#endif
#if defined(VICLINE_PHOTO_BINARY)
    // Any number of photos; a photo whose outputs include itself (in.ppm is
    // NAME.ppm) is the output that is an input.
    all.push_back(
        {"vicline-photo", VICLINE_PHOTO_BINARY, true, {"in.pnm"}, {"in.ppm"}, "in.ppm", "", "--gamma"});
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
