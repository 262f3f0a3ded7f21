// The reading of palette files, line by line and token by token.
#include "colour/palette_file.h"

#include <cstring>

#include "colour/palette.h"

namespace {

constexpr const char kGimpMagic[] = "GIMP Palette";
constexpr const char kExpectFormat[] =
    "three hexadecimal bytes RR GG BB (an emulator palette) or \"GIMP Palette\" (a GIMP palette)";
constexpr const char kExpectHexColour[] = "three hexadecimal bytes RR GG BB and at most one more field";
constexpr const char kExpectHexByte[] = "a hexadecimal byte 00 to FF";
constexpr const char kExpectDecimalColour[] = "three decimal numbers 0 to 255 and a name";
constexpr const char kExpectDecimalByte[] = "a decimal number 0 to 255";
constexpr const char kExpectSixteen[] = "16 colours";
constexpr const char kExpectNoMore[] = "no more than 16 colours";
constexpr unsigned kByteTop = 255;
constexpr int kMostTokens = 5;  // enough to tell "at most four fields" from more

struct Text {
    const char* begin;
    const char* end;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The line's text up to a "#" comment (for the emulator's files) split at
// white space, at most kMostTokens of them; `count` may be one more than
// kMostTokens to say that more follow.
struct Tokens {
    Text token[kMostTokens + 1];
    int count;
};

Tokens split(Text line, bool comments) {
    Tokens tokens{};
    const char* p = line.begin;
    while (p < line.end && tokens.count <= kMostTokens) {
        while (p < line.end && blank(*p)) ++p;
        if (p == line.end || (comments && *p == '#')) break;
        const char* start = p;
        while (p < line.end && !blank(*p) && !(comments && *p == '#')) ++p;
        tokens.token[tokens.count++] = Text{start, p};
    }
    return tokens;
}

bool fail(PaletteFault* fault, std::size_t line, const char* expected, Text found) {
    fault->line = line;
    fault->expected = expected;
    const std::size_t length = static_cast<std::size_t>(found.end - found.begin);
    const std::size_t kept = length < sizeof fault->found - 1 ? length : sizeof fault->found - 1;
    std::memcpy(fault->found, found.begin, kept);
    fault->found[kept] = '\0';
    return false;
}

int digit_value(char c, unsigned base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A token of digits in `base`, its value saturated above kByteTop. Gives
// false for a token with any other character.
bool number(Text token, unsigned base, unsigned* value) {
    unsigned v = 0;
    for (const char* p = token.begin; p < token.end; ++p) {
        const int d = digit_value(*p, base);
        if (d < 0) return false;
        v = v * base + static_cast<unsigned>(d);
        if (v > kByteTop) v = kByteTop + 1;
    }
    *value = v;
    return true;
}

// Reads a colour from the first three tokens; `line_expected` is the
// expectation of the line as a whole and `byte_expected` that of a value.
bool colour(const Tokens& tokens, unsigned base, std::size_t line, const char* line_expected, const char* byte_expected,
            std::uint8_t* out, PaletteFault* fault) {
    for (int c = 0; c < static_cast<int>(kChannels); ++c) {
        if (c >= tokens.count) return fail(fault, line, line_expected, Text{"", ""});
        unsigned value;
        if (!number(tokens.token[c], base, &value)) return fail(fault, line, line_expected, tokens.token[c]);
        if (value > kByteTop) return fail(fault, line, byte_expected, tokens.token[c]);
        out[c] = static_cast<std::uint8_t>(value);
    }
    return true;
}

bool starts_with(Text text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return static_cast<std::size_t>(text.end - text.begin) >= n && std::memcmp(text.begin, prefix, n) == 0;
}

// The next line of the file from `p`, without its LF.
Text next_line(const char* p, const char* end) {
    const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    return Text{p, stop ? stop : end};
}

bool is_gimp_magic(Text line) {
    while (line.end > line.begin && blank(line.end[-1])) --line.end;
    const std::size_t n = sizeof kGimpMagic - 1;
    return static_cast<std::size_t>(line.end - line.begin) == n && std::memcmp(line.begin, kGimpMagic, n) == 0;
}

}  // namespace

bool read_palette_file(const char* data, std::size_t size, std::uint8_t (*colours)[kChannels], PaletteFault* fault) {
    *fault = PaletteFault{};
    const char* end = data + size;
    const bool gimp = size > 0 && is_gimp_magic(next_line(data, end));
    int read = 0;
    std::size_t number_of_line = 0;
    bool header = gimp;  // a GIMP file's Name: and Columns: lines come before its colours
    for (const char* p = data; p < end && !(gimp && read == kPaletteSize);) {
        const Text line = next_line(p, end);
        p = line.end < end ? line.end + 1 : end;
        ++number_of_line;
        if (gimp && number_of_line == 1) continue;
        const Tokens tokens = split(line, !gimp);
        if (tokens.count == 0) continue;
        if (gimp) {
            if (tokens.token[0].begin[0] == '#') continue;
            if (header && (starts_with(tokens.token[0], "Name:") || starts_with(tokens.token[0], "Columns:"))) continue;
            header = false;
            if (!colour(tokens, 10, number_of_line, kExpectDecimalColour, kExpectDecimalByte, colours[read], fault))
                return false;
        } else {
            const char* expected = read == 0 ? kExpectFormat : kExpectHexColour;
            if (read == kPaletteSize) return fail(fault, number_of_line, kExpectNoMore, tokens.token[0]);
            if (!colour(tokens, 16, number_of_line, expected, kExpectHexByte, colours[read], fault)) return false;
            if (tokens.count > static_cast<int>(kChannels) + 1)
                return fail(fault, number_of_line, kExpectHexColour, tokens.token[kChannels + 1]);
        }
        ++read;
    }
    if (read < kPaletteSize) {
        static const char kCounts[kPaletteSize][24] = {"0 colours",  "1 colour",   "2 colours",  "3 colours",
                                                       "4 colours",  "5 colours",  "6 colours",  "7 colours",
                                                       "8 colours",  "9 colours",  "10 colours", "11 colours",
                                                       "12 colours", "13 colours", "14 colours", "15 colours"};
        const Text found{kCounts[read], kCounts[read] + std::strlen(kCounts[read])};
        return fail(fault, number_of_line, size == 0 ? kExpectFormat : kExpectSixteen, found);
    }
    return true;
}
