// The command line of the four programs, read in-process: which words are
// options and which are files in each of the two styles, the options of a
// program's own and their values, and the one message line of each fault.
// The answers to --help and --version, printed on standard output, are run
// through the real programs in test_programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "common/options.h"
#include "support.h"

namespace {

using test_support::read_file;

// Standard error is a text stream, which ends a line as the system does.
#if defined(_WIN32)
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

// What the test program's own options were given, in order.
struct Taken {
    std::vector<std::string> calls;  // "WORD=VALUE", or "WORD" for one without a value
};

enum TestOption : int { OPTION_SCALE, OPTION_FLAG };
constexpr ProgramOption kOptions[] = {{"--scale", true}, {"--flag", false}};

// Takes any value but "bad".
bool take(const char*, void* settings, int option, const char* value) {
    auto* taken = static_cast<Taken*>(settings);
    if (value && std::string(value) == "bad") {
        std::fprintf(stderr, "test: %s: refused\n", kOptions[option].word);
        return false;
    }
    std::string call = kOptions[option].word;
    if (value) call.append("=").append(value);
    taken->calls.push_back(call);
    return true;
}

constexpr Program kLeading = {.name = "leading",
                              .synopsis = "leading A B",
                              .description = "",
                              .help_column = 0,
                              .quiet_help = nullptr,
                              .style = OPTIONS_LEADING_WORDS,
                              .files = 2};
constexpr Program kAnywhere = {.name = "anywhere",
                               .synopsis = "anywhere [options] A B",
                               .description = "",
                               .help_column = 0,
                               .quiet_help = nullptr,
                               .style = OPTIONS_ANYWHERE,
                               .files = 2,
                               .options = kOptions,
                               .option_count = static_cast<int>(std::size(kOptions)),
                               .take = take};

constexpr Program kMany = {.name = "many",
                           .synopsis = "many FILE...",
                           .description = "",
                           .help_column = 0,
                           .quiet_help = nullptr,
                           .style = OPTIONS_ANYWHERE,
                           .files = 1,
                           .more_files = true};

struct Reading {
    int status;
    CommandLine line;
    Taken taken;
    std::string errors;  // what was printed on standard error
    // Every file, and the first kMaxFiles of them as the fixed programs see them.
    std::vector<std::string> files() const {
        const std::vector<std::string> all(line.all_files.begin(), line.all_files.end());
        const std::vector<std::string> first(line.files, line.files + std::min(line.file_count, kMaxFiles));
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(first.size())), first);
        EXPECT_EQ(all.size(), static_cast<std::size_t>(line.file_count));
        return all;
    }
};

// Reads `words` as the program's command line with standard error caught.
Reading read(const Program& program, const std::vector<std::string>& words) {
    test_support::ScratchDir scratch("options");
    const std::string errors_path = (scratch.path() / "stderr").string();
    std::vector<const char*> argv{program.name};
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    Reading reading{};
    std::fflush(stderr);
    const int saved = dup(2);
    const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors, 2);
    close(errors);
    reading.status =
        read_command_line(static_cast<int>(argv.size()) - 1, argv.data(), program, &reading.taken, &reading.line);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    reading.errors = read_file(errors_path);
    return reading;
}

struct FileCase {
    const char* name;
    const Program* program;
    std::vector<std::string> words;
    std::vector<std::string> files;
    bool quiet;
    std::vector<std::string> taken;
};

std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

class ReadsTheFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadsTheFiles, AndTheOptionsAroundThem) {
    const FileCase& c = GetParam();
    const Reading reading = read(*c.program, c.words);
    EXPECT_EQ(reading.status, kGoOn) << reading.errors;
    EXPECT_EQ(reading.errors, "");
    EXPECT_EQ(reading.files(), c.files);
    EXPECT_EQ(reading.line.quiet, c.quiet);
    EXPECT_EQ(reading.taken.calls, c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ReadsTheFiles,
    ::testing::Values(
        FileCase{"LeadingNoOptions", &kLeading, {"a", "b"}, {"a", "b"}, false, {}},
        FileCase{"LeadingQuietBothSpellings", &kLeading, {"-q", "--quiet", "a", "b"}, {"a", "b"}, true, {}},
        // Only the exact words are options: anything else is the first file,
        // and every word after it is a file too.
        FileCase{"LeadingUnknownDashWordIsAFile", &kLeading, {"--bogus", "b"}, {"--bogus", "b"}, false, {}},
        FileCase{"LeadingOptionAfterAFileIsAFile", &kLeading, {"a", "-q"}, {"a", "-q"}, false, {}},
        FileCase{"LeadingDoubleDashEndsTheOptions", &kLeading, {"-q", "--", "-q", "--"}, {"-q", "--"}, true, {}},
        FileCase{"AnywhereOptionsAmongFiles",
                 &kAnywhere,
                 {"a", "--scale", "2", "--flag", "b", "-q"},
                 {"a", "b"},
                 true,
                 {"--scale=2", "--flag"}},
        // A value is the next word, whatever it looks like.
        FileCase{"AnywhereValueBeginningWithADash",
                 &kAnywhere,
                 {"--scale", "-0.5", "a", "b"},
                 {"a", "b"},
                 false,
                 {"--scale=-0.5"}},
        FileCase{"AnywhereValueThatIsAnOptionWord",
                 &kAnywhere,
                 {"--scale", "--help", "a", "b"},
                 {"a", "b"},
                 false,
                 {"--scale=--help"}},
        FileCase{"AnywhereLoneDashIsAFile", &kAnywhere, {"-", "b"}, {"-", "b"}, false, {}},
        FileCase{"AnywhereDoubleDashEndsTheOptions", &kAnywhere, {"--", "--flag", "-x"}, {"--flag", "-x"}, false, {}},
        // Every file of a program that takes any number, past those the
        // fixed ones are counted against.
        FileCase{"ManyFilesAllKept",
                 &kMany,
                 {"1", "-q", "2", "3", "4", "5", "6", "7", "8"},
                 {"1", "2", "3", "4", "5", "6", "7", "8"},
                 true,
                 {}},
        FileCase{"AnywhereOptionsRepeatInOrder",
                 &kAnywhere,
                 {"--scale", "1", "a", "--scale", "3", "b"},
                 {"a", "b"},
                 false,
                 {"--scale=1", "--scale=3"}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    const Program* program;
    std::vector<std::string> words;
    std::string message;  // the one line on standard error
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

class RefusesTheCommandLine : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RefusesTheCommandLine, WithStatusOneAndOneLine) {
    const FaultCase& c = GetParam();
    const Reading reading = read(*c.program, c.words);
    EXPECT_EQ(reading.status, 1);
    EXPECT_EQ(reading.errors, c.message + kLineEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusesTheCommandLine,
    ::testing::Values(
        FaultCase{"LeadingOneFileShort", &kLeading, {"a"}, "usage: leading A B"},
        FaultCase{"LeadingOneFileOver", &kLeading, {"a", "b", "c"}, "usage: leading A B"},
        FaultCase{"LeadingDoubleDashAloneIsNoFile", &kLeading, {"a", "--", "b"}, "usage: leading A B"},
        FaultCase{"LeadingMoreFilesThanAnyProgramTakes",
                  &kLeading,
                  {"1", "2", "3", "4", "5", "6", "7", "8"},
                  "usage: leading A B"},
        FaultCase{"AnywhereUnknownOption", &kAnywhere, {"a", "--bogus", "b"}, "anywhere: --bogus: unknown option"},
        FaultCase{"AnywhereShortHelpIsUnknown", &kAnywhere, {"-h"}, "anywhere: -h: unknown option"},
        // An option word of the other style's program means nothing here.
        FaultCase{"LeadingOwnOptionIsNoOption", &kLeading, {"--scale", "2", "a"}, "usage: leading A B"},
        FaultCase{"AnywhereValueMissing", &kAnywhere, {"a", "b", "--scale"}, "anywhere: --scale: value missing"},
        FaultCase{"AnywhereValueRefused", &kAnywhere, {"--scale", "bad", "a", "b"}, "test: --scale: refused"},
        // The first fault in order is the one reported.
        FaultCase{
            "AnywhereFirstFaultWins", &kAnywhere, {"--bogus", "--scale", "bad"}, "anywhere: --bogus: unknown option"},
        FaultCase{"AnywhereFileCountAfterOptions", &kAnywhere, {"--flag", "a"}, "usage: anywhere [options] A B"},
        FaultCase{"ManyFilesNoneGiven", &kMany, {"-q"}, "usage: many FILE..."}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
