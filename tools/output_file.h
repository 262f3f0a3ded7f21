// Writing a tool's output file, for the entry points of vicline-prep and
// vicline-view.
#pragma once

#include <cstddef>

// Writes `size` bytes as the whole of base + extension through file_replace;
// false, with one line "PROGRAM: NAME: cannot write: REASON" on standard
// error, when it cannot.
bool write_output(const char* program, const char* base, const char* extension, const void* data, std::size_t size);
