// The options that both programs take before their file arguments.
//
//   -q, --quiet   no progress lines (failures are still reported)
//   --help        the usage and a short description, on standard output
//   --version     the program's name and version, on standard output
//   --            ends the options
//
// Only these exact words are options: any other argument, one that begins
// with "-" included, is the first file argument, so that a run without
// options reads its arguments exactly as it always has.
#pragma once

// The program's version, set once in the build.
constexpr const char* kVersion = VICLINE_VERSION;

struct Options {
    bool quiet;
    bool help;
    bool version;
    int first_argument;  // index in argv of the first file argument (argc if none)
};

// Reads the options at the front of argv; cannot fail.
Options parse_options(int argc, const char* const* argv);

// Answers --help (`usage`, a blank line, `description`) or --version
// ("`program` version") on standard output, and gives the exit status: 0, or
// 1 when standard output would not take the text, which is then reported on
// standard error. Gives -1, printing nothing, when neither was asked for.
int answer_help_or_version(const Options& options, const char* program, const char* usage,
                           const char* description);
