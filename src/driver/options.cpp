// Reading the options in front of the file arguments.
#include "driver/options.h"

#include <cstring>

Options parse_options(int argc, const char* const* argv) {
    Options options{false, false, false, 1};
    for (; options.first_argument < argc; ++options.first_argument) {
        const char* word = argv[options.first_argument];
        if (std::strcmp(word, "--") == 0) {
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
