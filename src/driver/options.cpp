// Reading the options in front of the file arguments.
#include "driver/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Steps through argv from index 1 while the words are known options, and leaves first_argument at
// the first word that is not one, so the caller can count the file arguments from there. The
// second function turns the flags into printed text and an exit status, or -1 when the run should
// go on.
Options parse_options(int argc, const char* const* argv) {
    Options options{false, false, false, 1};
    for (; options.first_argument < argc; ++options.first_argument) {
        const char* word = argv[options.first_argument];
        if (std::strcmp(word, "--") == 0) {
            // Steps over the "--" itself, so a "-q" after it is a file argument.
            ++options.first_argument;
            break;
        }
        if (std::strcmp(word, "-q") == 0 || std::strcmp(word, "--quiet") == 0)
            options.quiet = true;
        else if (std::strcmp(word, "--help") == 0)
            options.help = true;
        else if (std::strcmp(word, "--version") == 0)
            options.version = true;
        else
            break;
    }
    return options;
}

int answer_help_or_version(const Options& options, const char* program, const char* usage,
                           const char* description) {
    if (!options.help && !options.version) return -1;
    // Cleared so that an error left by an earlier call cannot appear in the message below.
    errno = 0;
    if (options.help)
        std::printf("%s\n%s", usage, description);
    else
        std::printf("%s %s\n", program, kVersion);
    // A full disk or a closed pipe must not pass for a printed answer.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(errno));
        return 1;
    }
    return 0;
}
