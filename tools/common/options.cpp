/*
 * Walks the arguments once, left to right, sorting each word into a shared option, one of the
 * program's own options or a file argument. The program's table supplies its own words and its
 * take callback stores their values, while quiet and the file names go into CommandLine. Help and
 * version are only noted during the walk and answered after it, so a faulty word anywhere before
 * or after them still ends the run with an error. The number of files is checked last.
 */
#include "common/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/messages.h"

namespace {

enum CommonWord { WORD_NONE, WORD_QUIET, WORD_HELP, WORD_VERSION, WORD_END };

CommonWord common_word(const char* word) {
    if (std::strcmp(word, "-q") == 0 || std::strcmp(word, "--quiet") == 0) return WORD_QUIET;
    if (std::strcmp(word, "--help") == 0) return WORD_HELP;
    if (std::strcmp(word, "--version") == 0) return WORD_VERSION;
    if (std::strcmp(word, "--") == 0) return WORD_END;
    return WORD_NONE;
}

// The index of the program's own option `word`, or -1.
int own_option(const Program& program, const char* word) {
    for (int i = 0; i < program.option_count; ++i)
        if (std::strcmp(word, program.options[i].word) == 0) return i;
    return -1;
}

// Whether `word`, not a known option, is still read as one (and refused).
bool looks_like_option(const Program& program, const char* word) {
    // A lone "-" has no second character and so passes as a file argument.
    return program.style == OPTIONS_ANYWHERE && word[0] == '-' && word[1] != '\0';
}

// The option's word and value name in the help column, then its help, the
// further lines under the first.
void print_option_help(const Program& program, const ProgramOption& option) {
    // Holds 41 characters and the terminator (21 * 2 = 42); snprintf cuts anything longer.
    char words[kWideHelpColumn * 2];
    std::snprintf(words, sizeof words, "%s%s%s", option.word, option.value_name ? " " : "",
                  option.value_name ? option.value_name : "");
    const char* line = option.help;
    const char* column = words;
    for (;;) {
        const char* end = std::strchr(line, '\n');
        const int length = static_cast<int>(end ? end - line : std::strlen(line));
        // The width pads the words but never cuts them, so words longer than help_column push
        // their help to the right. Further lines pass an empty column and are padded to the same
        // indent.
        std::printf("  %-*s%.*s\n", program.help_column, column, length, line);
        if (!end) break;
        line = end + 1;
        column = "";
    }
}

void print_help(const Program& program) {
    std::printf("usage: %s\n\n%s", program.synopsis, program.description);
    for (int i = 0; i < program.option_count; ++i)
        if (program.options[i].help) print_option_help(program, program.options[i]);
    const char* const rows[][2] = {
        {"-q, --quiet", program.quiet_help ? program.quiet_help : "accepted; only failures are ever printed"},
        {"--help", "this text"},
        {"--version", "the version"},
        {"--", "ends the options"},
    };
    for (const auto& row : rows) std::printf("  %-*s%s\n", program.help_column, row[0], row[1]);
}

// Prints the answer to --help or --version; a full device or a closed
// standard output must not pass for a printed answer.
int answer(const Program& program, bool help) {
    // Cleared so that the failure report below cannot show an error left over from earlier calls.
    errno = 0;
    if (help)
        print_help(program);
    else
        std::printf("%s %s\n", program.name, kVersion);
    // Buffered text may fail only when it is flushed, while ferror also catches a failure during
    // the prints above. If neither left an errno, EIO is reported.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report(program.name, "standard output: cannot write: %s", std::strerror(errno ? errno : EIO));
        return 1;
    }
    return 0;
}

}  // namespace

int read_command_line(int argc, const char* const* argv, const Program& program, void* settings, CommandLine* line) {
    *line = CommandLine{};
    bool help = false, version = false, ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // Once ended is set, by "--" or by the first file in the leading style, even "--help" is a
        // file name.
        const CommonWord common = ended ? WORD_NONE : common_word(word);
        const int own = ended ? -1 : own_option(program, word);
        if (common == WORD_NONE && own < 0) {
            if (!ended && looks_like_option(program, word)) {
                report(program.name, "%s: unknown option", word);
                return 1;
            }
            // A seventh name is still counted but stored only in all_files, so file_count can
            // exceed the length of files; loops over files must stay below kMaxFiles.
            if (line->file_count < kMaxFiles) line->files[line->file_count] = word;
            line->all_files.push_back(word);
            ++line->file_count;
            if (program.style == OPTIONS_LEADING_WORDS) ended = true;
            continue;
        }
        // Each continue here moves on to the next argument, not out of the switch. Only WORD_NONE
        // falls through, and then own is a valid index. A shared word therefore wins over an own
        // option spelled the same.
        switch (common) {
            case WORD_QUIET: line->quiet = true; continue;
            case WORD_HELP: help = true; continue;
            case WORD_VERSION: version = true; continue;
            case WORD_END: ended = true; continue;
            case WORD_NONE: break;
        }
        const char* value = nullptr;
        if (program.options[own].takes_value) {
            if (i + 1 == argc) {
                report(program.name, "%s: value missing", word);
                return 1;
            }
            value = argv[++i];
        }
        if (!program.take(program.name, settings, own, value)) return 1;
    }
    if (help || version) return answer(program, help);
    // With files at 2, three names are refused unless more_files is set, and one name is refused
    // either way.
    if (program.more_files ? line->file_count < program.files : line->file_count != program.files) {
        std::fprintf(stderr, "usage: %s\n", program.synopsis);
        return 1;
    }
    return kGoOn;
}
