/*
 * Parses option values strictly: the whole text must fit the expected form, with no spaces or
 * trailing characters, or the parser returns false. Whole numbers go through digits, which checks
 * the form and the upper bound in one pass. Results are stored only once everything has been
 * checked, so a refused value leaves the caller's variables as they were.
 */
#include "common/values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kHexDigitsPerColour = 6;
constexpr unsigned kByteLimit = 255;

// A run of decimal digits (no sign, no space) up to `end`, at most max.
bool digits(const char* text, const char* end, std::uint64_t max, std::uint64_t* value) {
    // An empty run is refused, which is what rejects ":5" as an aspect and "1,,2" as a list.
    if (text == end) return false;
    std::uint64_t number = 0;
    for (const char* c = text; c != end; ++c) {
        if (*c < '0' || *c > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(*c - '0');
        // Tested after every digit, so a long text stops early instead of wrapping round: with a
        // max of 255, "2560" is refused at the 0. This relies on max staying below about a tenth
        // of the 64-bit range.
        if (number > max) return false;
    }
    *value = number;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parse_aspect(const char* text, std::uint32_t* width, std::uint32_t* height) {
    // The split is at the first colon; a second one falls into the height and fails there as a
    // non-digit.
    const char* colon = std::strchr(text, ':');
    std::uint64_t w, h;
    if (!colon || !digits(text, colon, kMaxAspect, &w) ||
        !digits(colon + 1, colon + std::strlen(colon), kMaxAspect, &h) || w == 0 || h == 0)
        return false;
    *width = static_cast<std::uint32_t>(w);
    *height = static_cast<std::uint32_t>(h);
    return true;
}

bool parse_count(const char* text, std::uint64_t min, std::uint64_t max, std::uint64_t* value) {
    std::uint64_t number;
    if (!digits(text, text + std::strlen(text), max, &number) || number < min) return false;
    *value = number;
    return true;
}

namespace {

// Whether `text` is written in decimal: an optional sign, digits with at
// most one point among them, and an optional exponent. strtod takes more
// (hexadecimal, "inf", "nan", leading space), which no one means as a value.
bool decimal(const char* text) {
    const char* c = text;
    if (*c == '-' || *c == '+') ++c;
    bool digit = false, point = false;
    for (;; ++c) {
        if (*c >= '0' && *c <= '9') {
            digit = true;
        } else if (*c == '.' && !point) {
            point = true;
        } else {
            // A second point also ends the loop, so "1.2.3" stops there and fails the test for the
            // end of the text.
            break;
        }
    }
    if (!digit) return false;
    if (*c == 'e' || *c == 'E') {
        ++c;
        if (*c == '-' || *c == '+') ++c;
        // An exponent needs at least one digit, so "1e" and "1e+" are refused.
        if (*c < '0' || *c > '9') return false;
        while (*c >= '0' && *c <= '9') ++c;
    }
    return *c == '\0';
}

}  // namespace

bool parse_number(const char* text, double min, double max, double* value) {
    if (!decimal(text)) return false;
    char* end;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    const double number = std::strtod(text, &end);
    if (*end || errno || !std::isfinite(number) || number < min || number > max) return false;
    *value = number;
    return true;
}

bool parse_number_list(const char* text, std::size_t count, std::uint64_t max, std::uint64_t* values) {
    constexpr std::size_t kMostNumbers = 8;
    std::uint64_t parsed[kMostNumbers];
    if (count == 0 || count > kMostNumbers) return false;
    const char* start = text;
    for (std::size_t i = 0; i < count; ++i) {
        const char* comma = std::strchr(start, ',');
        const bool last = i + 1 == count;
        // Every number but the last must be followed by a comma, and the last must not be. For a
        // count of 3, "1,2" fails at the second number and "1,2,3,4" at the third.
        if (last == (comma != nullptr)) return false;
        const char* end = last ? start + std::strlen(start) : comma;
        if (!digits(start, end, max, &parsed[i])) return false;
        start = end + 1;
    }
    std::memcpy(values, parsed, count * sizeof *values);
    return true;
}

bool parse_colour(const char* text, std::uint8_t rgb[3]) {
    // A comma selects the decimal form; anything else must be six hex digits, with or without one
    // leading #.
    if (std::strchr(text, ',')) {
        std::uint64_t values[3];
        if (!parse_number_list(text, 3, kByteLimit, values)) return false;
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>(values[c]);
        return true;
    }
    if (*text == '#') ++text;
    if (std::strlen(text) != kHexDigitsPerColour) return false;
    std::uint8_t parsed[3];
    for (int c = 0; c < 3; ++c) {
        // The length check above keeps both indexes inside the text. "C8" gives 12 and 8, so 12 *
        // 16 + 8 = 200.
        const int high = hex_digit(text[2 * c]), low = hex_digit(text[2 * c + 1]);
        if (high < 0 || low < 0) return false;
        parsed[c] = static_cast<std::uint8_t>(high * 16 + low);
    }
    std::memcpy(rgb, parsed, sizeof parsed);
    return true;
}

// Names match exactly, case included, and the first match in the table wins.
bool parse_name(const char* text, const NamedValue* names, std::size_t count, int* value) {
    for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(text, names[i].name) == 0) {
            *value = names[i].value;
            return true;
        }
    return false;
}
