// The ends of a program's run around its one output file: the name it is
// written under, and the exit status that writing it gives.
#pragma once

#include "common/file_io.h"
#include "support/heap.h"

// How an output's name is made from the name given.
enum NameRule : int {
    NAME_APPENDS_EXTENSION,  // the extension is always appended
    NAME_ENDS_IN_EXTENSION,  // appended unless the name ends in it already (in any case), never doubled
};

// Whether `name` ends in `extension` after at least one other character,
// letters compared in any case.
bool ends_in_extension(const char* name, const char* extension);

// `base` + `extension` by `rule`, from the heap (release it with
// heap_release), or null after reporting that memory ran out.
char* output_name(const char* program, const char* base, const char* extension, NameRule rule);

// Gives `run` the output name made from `base` and `extension` by `rule` and
// gives its exit status, or 1 after reporting that memory ran out for the
// name.
template <typename Run>
int with_output_name(const char* program, const char* base, const char* extension, NameRule rule, const Run& run) {
    char* name = output_name(program, base, extension, rule);
    if (!name) return 1;
    const int status = run(static_cast<const char*>(name));
    heap_release(name);
    return status;
}

// 0 when `result` says the output `name` was written; otherwise 1, after the
// line "NAME: cannot write WHAT: REASON".
int output_status(const char* program, const char* name, const char* what, const FileResult& result);
