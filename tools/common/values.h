// The option values the programs take, read from their command-line text.
// Each gives false for text that is not wholly a value of its kind in range,
// leaving the result untouched.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest factor either side of a pixel aspect "W:H".
constexpr std::uint32_t kMaxAspect = 16;

// "W:H" with whole numbers 1..kMaxAspect.
bool parse_aspect(const char* text, std::uint32_t* width, std::uint32_t* height);

// A whole number min..max, in decimal.
bool parse_count(const char* text, std::uint64_t min, std::uint64_t max, std::uint64_t* value);

// A decimal number min..max.
bool parse_number(const char* text, double min, double max, double* value);

// Exactly `count` whole numbers 0..max, in decimal, between commas: "1,2,3".
bool parse_number_list(const char* text, std::size_t count, std::uint64_t max, std::uint64_t* values);

// "#RRGGBB", "RRGGBB" (hexadecimal) or "R,G,B" (decimal 0..255 each).
bool parse_colour(const char* text, std::uint8_t rgb[3]);

// A word and the value it stands for.
struct NamedValue {
    const char* name;
    int value;
};

// One of the `count` names of `names`, exactly as written there.
bool parse_name(const char* text, const NamedValue* names, std::size_t count, int* value);
