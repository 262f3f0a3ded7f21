// Whole files in and out, for the tools around the converter.
//
// A file is read into memory in one piece; a file is written under a
// temporary name in its own directory and renamed over the final name only
// once all of it is written and closed, so that no partial or empty file is
// ever left under the final name, whatever fails.
#pragma once

#include <cstddef>
#include <cstdint>

struct FileBytes {
    std::uint8_t* data;  // null for an empty file
    std::size_t size;
};

// Reads the whole of `name`, at most `max_bytes`; false with the errno value
// in `error_number` when it cannot be opened or read, EFBIG when it is larger.
// Release the bytes with file_bytes_release.
bool file_read(const char* name, std::size_t max_bytes, FileBytes* bytes, int* error_number);

// Releases what file_read gave; an empty record does nothing.
void file_bytes_release(FileBytes* bytes);

// Writes `size` bytes as the whole of `name` (replacing it, with the usual
// permissions); false with the errno value in `error_number` when any step
// fails, leaving `name` as it was and no temporary file behind.
bool file_replace(const char* name, const void* data, std::size_t size, int* error_number);

