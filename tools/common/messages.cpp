#include "common/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/values.h"
#include "vicline.h"

void report(const char* program, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "%s: ", program);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}

void report_unread(const char* program, const char* name, const FileResult& result) {
    const unsigned long long found = result.found_bytes, wanted = result.wanted_bytes;
    switch (result.step) {
        case FILE_CANNOT_OPEN: report(program, "%s: cannot open: %s", name, std::strerror(result.system_error)); break;
        case FILE_WRONG_SIZE:
            if (result.found_bytes == kUncountedBytes)
                report(program, "%s: file holds more than %llu bytes, expected %llu", name, wanted, wanted);
            else
                report(program, "%s: file holds %llu bytes, expected %llu", name, found, wanted);
            break;
        case FILE_TOO_LARGE:
            report(program, "%s: file holds more than %llu bytes, expected at most %llu", name, wanted, wanted);
            break;
        case FILE_CANNOT_READ:
        case FILE_CANNOT_WRITE:
        case FILE_DONE: report(program, "%s: cannot read: %s", name, std::strerror(result.system_error)); break;
    }
}

void report_bad_value(const char* program, const char* option, const char* expected, const char* found) {
    report(program, "%s: expected %s, found '%s'", option, expected, found);
}

bool take_dither(const char* program, const char* value, int* strength) {
    std::uint64_t sixteenths;
    if (parse_count(value, 0, VICLINE_DITHER_FULL, &sixteenths)) {
        *strength = static_cast<int>(sixteenths);
        return true;
    }
    report_bad_value(program, kDitherOption, "a whole number from 0 to 16", value);
    return false;
}

bool take_aspect(const char* program, const char* option, const char* value, std::uint32_t* width,
                 std::uint32_t* height) {
    if (parse_aspect(value, width, height)) return true;
    report_bad_value(program, option, "W:H with whole numbers 1 to 16", value);
    return false;
}
