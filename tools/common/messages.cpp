/*
 * Builds each standard-error line as one string and writes it with a single call. The printf-style
 * arguments are formatted in full first; report then escapes the whole text, while report_shown
 * passes it on as it is, and print_line adds the program prefix and the line feed last. The
 * messages about files and option values go through report, so names and values in them come out
 * escaped. The two option readers at the end return false only after such a line has been printed.
 */
#include "common/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/values.h"
#include "vicline.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;

}  // namespace

std::string shown_text(const char* text) {
    std::string shown;
    for (const char* c = text; *c; ++c) {
        // Taken as unsigned, bytes from 0x80 up compare as 128 to 255. Where plain char is signed
        // they would be negative, pass for control bytes, and turn UTF-8 names into escapes.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '\\') {
            // Doubled so that a backslash in a name cannot be taken for the start of an escape.
            shown += "\\\\";
        } else if (byte < kFirstPrintable || byte == kDelete) {
            shown += "\\x";
            // High half first: a line feed, 0x0A, gives the digits 0 and A.
            shown += kHexDigits[byte >> 4];
            shown += kHexDigits[byte & 0x0F];
        } else {
            shown += *c;
        }
    }
    return shown;
}

namespace {

void print_line(const char* program, const std::string& text) {
    // One write for the whole line, so that lines from several threads do
    // not interleave.
    const std::string line = std::string(program) + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string formatted(const char* format, std::va_list arguments) {
    std::va_list again;
    // The measuring pass uses up the list it is given, so the writing pass needs a copy made
    // before it.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own closing null.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

}  // namespace

void report(const char* program, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    // Escaping comes after formatting, so it covers the arguments too; a line feed in the format
    // itself would also be shown as an escape.
    print_line(program, shown_text(text.c_str()));
}

void report_shown(const char* program, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    print_line(program, text);
}

void report_unread(const char* program, const char* name, const FileResult& result) {
    const unsigned long long found = result.found_bytes, wanted = result.wanted_bytes;
    switch (result.step) {
        case FILE_CANNOT_OPEN: report(program, "%s: cannot open: %s", name, std::strerror(result.system_error)); break;
        case FILE_WRONG_SIZE:
            // The marker is no real size, so the line gives the wanted size as the bound passed.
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
