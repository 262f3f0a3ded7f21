/*
 * Compares names through the file system first, and by their text when that gives an error.
 */
#include "common/same_file.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool same_file(const char* a, const char* b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    if (!error) return same;
    // Purely textual: "x/../a" equals "a", but a relative and an absolute name do not match.
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

const char* input_overwritten(const char* output, const char* const* inputs, int count) {
    for (int i = 0; i < count; ++i)
        if (same_file(output, inputs[i])) return inputs[i];
    return nullptr;
}
