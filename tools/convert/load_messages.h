// vicline's messages about an input picture that it did not take.
#pragma once

#include <cstdint>

#include "vicline.h"

// Prints, on the standard error stream, the one line that says why the
// picture named `base` was not loaded.
void report_load_failure(const char* base, const vicline_read_report& report);

// Prints the line that refuses a picture of another size than 88 x 400; the
// file is `base` + `extension`.
void report_picture_size(const char* base, const char* extension, std::uint32_t width, std::uint32_t height);
