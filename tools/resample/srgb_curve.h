// The sRGB transfer curve, both ways, computed exactly alike on every build
// (exact/exact_math.h): an 8-bit or 16-bit sample to linear light through a
// table of its levels, and linear light back to the nearest 8-bit level
// through the 255 points where the level changes. Each table is made once,
// when first asked for, and shared by every thread.
#pragma once

#include <cstdint>

constexpr int kByteLevels = 256;
constexpr int kWordLevels = 65536;

// Linear light, 0..1, of each 8-bit level.
const double* srgb_byte_to_linear();

// Linear light, 0..1, of each 16-bit level (the 8-bit level v is the 16-bit
// level 257 v: the same fraction of full scale, the same double).
const double* srgb_word_to_linear();

// The 8-bit level whose sRGB value is nearest to linear light `value`,
// clipped to 0..255.
std::uint8_t srgb_linear_to_byte(double value);
