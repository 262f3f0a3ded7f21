// The command line of the four programs.
//
// Every program takes, besides options of its own:
//
//   -q, --quiet   no progress lines (failures are still reported)
//   --help        the usage and a short description, on standard output
//   --version     the program's name and version, on standard output
//   --            ends the options
//
// Words are told apart in one of two styles. vicline and vicline-decode take
// options only in front of the file arguments and only as these exact words:
// any other word, one that begins with "-" included, is the first file
// argument, so that a run without options reads its arguments exactly as it
// always has. vicline-prep, vicline-view and vicline-photo take options
// anywhere among the file arguments, and any other word that begins with "-"
// (but "-" itself) is an unknown option.
//
// An option that takes a value takes the next argument, whatever it is. The
// words are read in order and the first fault ends the run; --help and
// --version are answered once all the words are read (--help first), before
// the file arguments are counted.
#pragma once

#include <vector>

// The project's version, set once in the build.
constexpr const char* kVersion = VICLINE_VERSION;

enum OptionStyle : int {
    OPTIONS_LEADING_WORDS,  // only the exact option words, only in front
    OPTIONS_ANYWHERE,       // anywhere; any other word beginning with "-" is refused
};

// Widths of the column of option words in --help: room for the words every
// program takes (--palette NAME the widest) and two spaces after them, and
// for the photo tools' own options with their values.
constexpr int kHelpColumn = 16;
constexpr int kWideHelpColumn = 21;

// An option of the program's own.
struct ProgramOption {
    const char* word;  // e.g. "--scale"
    bool takes_value;  // the next argument is its value
    // Its lines in --help, if it prints any: the word and `value_name` in the
    // column, then `help`, whose further lines ('\n' apart) are set under the
    // first.
    const char* value_name = nullptr;
    const char* help = nullptr;
};

// Takes the program's own option number `option` (its index in the table)
// with its value (null for an option that takes none) into `settings`; false
// after reporting, as `program`, a value it refuses.
using TakeOption = bool (*)(const char* program, void* settings, int option, const char* value);

struct Program {
    const char* name;      // as the messages begin, e.g. "vicline-prep"
    const char* synopsis;  // the usage line after "usage: "
    // What --help prints after the usage line and a blank line; the lines of
    // the program's own options that have help follow it, then those of the
    // options every program takes, their words in a column
    // `help_column` wide, and -q's effect as `quiet_help` says, if not
    // "accepted; only failures are ever printed".
    const char* description;
    int help_column;
    const char* quiet_help;
    OptionStyle style;
    int files;  // the number of file arguments a run takes (the least, with more_files)
    // The program's own options, if it has any.
    const ProgramOption* options = nullptr;
    int option_count = 0;
    TakeOption take = nullptr;
    bool more_files = false;  // any number of file arguments from `files` on
};

// The most file arguments a program takes.
constexpr int kMaxFiles = 6;

struct CommandLine {
    bool quiet;
    int file_count;
    const char* files[kMaxFiles];
    std::vector<const char*> all_files;  // every file argument, for a program of more_files
};

// What read_command_line gives when the run is to go on.
constexpr int kGoOn = -1;

// Reads the command line of `program`, handing its own options to
// program.take with `settings`. Gives kGoOn, with `line` filled, when the
// program is to run. Otherwise gives the exit status, having answered --help
// or --version (0, or 1 when standard output does not take the answer) or
// reported the fault on standard error (1): an unknown option, a value
// missing or refused, or a number of file arguments other than the program's
// (fewer, for a program of more_files), which prints the usage line.
int read_command_line(int argc, const char* const* argv, const Program& program, void* settings, CommandLine* line);
