// One command line over several programs' option tables: each word once, in
// the order of the tables, handed to every table that has it, the first
// refusal ending the run; and the help lines, each word once.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "common/merged_options.h"

namespace {

// What one table's options were given, in order, as "WORD=VALUE" or "WORD".
struct Calls {
    std::vector<std::string> taken;
};

constexpr ProgramOption kFirst[] = {{"--shared", true, "V", "a word both take"}, {"--first-flag", false}};
constexpr ProgramOption kSecond[] = {{"--second", true}, {"--shared", true, "V", "its own help, never shown"}};

// Refuses the value "bad" for the first table and "worse" for the second,
// so that the order in which the tables see a word shows.
template <int kTable>
bool take(const char*, void* settings, int option, const char* value) {
    const ProgramOption* table = kTable == 0 ? kFirst : kSecond;
    if (value && std::string(value) == (kTable == 0 ? "bad" : "worse")) return false;
    std::string call = table[option].word;
    if (value) call.append("=").append(value);
    static_cast<Calls*>(settings)->taken.push_back(call);
    return true;
}

struct Merged {
    Calls first, second;
    MergedOptions options = merge_options({
        {kFirst, static_cast<int>(std::size(kFirst)), take<0>, &first},
        {kSecond, static_cast<int>(std::size(kSecond)), take<1>, &second},
    });
};

std::vector<std::string> words(const MergedOptions& merged) {
    std::vector<std::string> all;
    for (const ProgramOption& option : merged.options) all.push_back(option.word);
    return all;
}

TEST(MergedOptions, TakeEachWordOnceInTheOrderOfTheTables) {
    Merged merged;
    EXPECT_EQ(words(merged.options), (std::vector<std::string>{"--shared", "--first-flag", "--second"}));
    EXPECT_STREQ(merged.options.options[0].help, "a word both take");
}

TEST(MergedOptions, HandAWordToEveryTableThatHasIt) {
    Merged merged;
    struct Case {
        int option;
        const char* value;
        bool taken;
        std::vector<std::string> first, second;
    };
    const Case cases[] = {
        {0, "3", true, {"--shared=3"}, {"--shared=3"}},
        {1, nullptr, true, {"--first-flag"}, {}},
        {2, "x", true, {}, {"--second=x"}},
        // The first table's refusal ends it before the second sees the word.
        {0, "bad", false, {}, {}},
        // The second's refusal comes after the first has taken it.
        {0, "worse", false, {"--shared=worse"}, {}},
    };
    for (const Case& c : cases) {
        merged.first.taken.clear();
        merged.second.taken.clear();
        EXPECT_EQ(take_merged_option("test", &merged.options, c.option, c.value), c.taken) << c.option << c.value;
        EXPECT_EQ(merged.first.taken, c.first) << c.option;
        EXPECT_EQ(merged.second.taken, c.second) << c.option;
    }
}

TEST(MergedOptions, ReadAsOneCommandLine) {
    Merged merged;
    const Program program = {.name = "merged",
                             .synopsis = "merged [options] FILE...",
                             .description = "",
                             .help_column = kWideHelpColumn,
                             .quiet_help = nullptr,
                             .style = OPTIONS_ANYWHERE,
                             .files = 1,
                             .options = merged.options.options.data(),
                             .option_count = static_cast<int>(merged.options.options.size()),
                             .take = take_merged_option,
                             .more_files = true};
    const char* const argv[] = {"merged", "a", "--shared", "2", "b", "--second", "s", "--first-flag", "c"};
    CommandLine line;
    ASSERT_EQ(read_command_line(static_cast<int>(std::size(argv)), argv, program, &merged.options, &line), kGoOn);
    EXPECT_EQ(line.all_files, (std::vector<const char*>{argv[1], argv[4], argv[8]}));
    EXPECT_EQ(merged.first.taken, (std::vector<std::string>{"--shared=2", "--first-flag"}));
    EXPECT_EQ(merged.second.taken, (std::vector<std::string>{"--shared=2", "--second=s"}));
}

}  // namespace
