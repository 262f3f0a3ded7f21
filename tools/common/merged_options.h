// One command line over the option tables of several programs, for a program
// that does the work of all of them: each word is taken once, in the table
// of the first program that has it, and handed to every program that has it
// (a pixel aspect that both the preparation and the view take is given once,
// for both). An option added to a program's table reaches the merged one
// without further edits.
#pragma once

#include <vector>

#include "common/options.h"

// A program's options and where they go.
struct OptionTable {
    const ProgramOption* options;
    int count;
    TakeOption take;
    void* settings;  // handed to take
};

// Where one merged option goes: option `option` of table `table`.
struct OptionTarget {
    int table;
    int option;
};

struct MergedOptions {
    std::vector<OptionTable> tables;
    std::vector<ProgramOption> options;              // each word once, tables in order
    std::vector<std::vector<OptionTarget>> targets;  // by merged option, every table that has its word
};

// Merges `tables` in order.
MergedOptions merge_options(const std::vector<OptionTable>& tables);

// A TakeOption over a MergedOptions (as `settings`): hands the value to each
// table that has the word, in order, and stops at the first that refuses it.
bool take_merged_option(const char* program, void* settings, int option, const char* value);
