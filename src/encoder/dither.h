// The dithering rules, shared by the cell kernel (cell.cpp) and the fast
// search (fast_search_kernel.h and its parts), which must agree on them bit for bit.
//
// A pixel's error is diffused in sixteenths: 7 to the pixel ahead in the scan,
// 1 below ahead, 5 below and 3 below behind. A pixel reads its error entry as
// floor((entry + 8) / 16), the nearest whole step with halves rounded up, and
// its value with that added is clamped to 0..65535. The fast search applies
// the same rules to several values at once in vector form; it takes every
// number from here, so a change made here reaches both.
//
// Everything here has internal linkage, for the reason given in scan.h.
#pragma once

#include <cstdint>

#include "colour/palette.h"

namespace {

constexpr std::int32_t kShareAhead = 7;        // sixteenths to the next pixel in the scan
constexpr std::int32_t kShareBelowAhead = 1;   // to the pixel below that one
constexpr std::int32_t kShareBelow = 5;        // to the pixel below
constexpr std::int32_t kShareBelowBehind = 3;  // to the pixel below the previous one
constexpr int kShareShift = 4;                 // shares are sixteenths: an entry is 16 times a step
constexpr std::int32_t kShareWhole = 1 << kShareShift;
constexpr std::int32_t kRoundingHalf = kShareWhole / 2;  // rounds an entry to the nearest step
static_assert(kShareAhead + kShareBelowAhead + kShareBelow + kShareBelowBehind == kShareWhole);

// Gives the whole steps that an error entry stands for.
inline std::int32_t entry_steps(std::int32_t entry) { return (entry + kRoundingHalf) >> kShareShift; }

// Gives `v` clamped to the range of linear light.
inline std::int32_t clamp_linear(std::int32_t v) { return v < 0 ? 0 : (v > kLinearMax ? kLinearMax : v); }

// A pixel's value with its rounded diffused error applied and clamped.
inline std::int32_t adjusted_value(std::int32_t linear, std::int32_t entry) {
    return clamp_linear(linear + entry_steps(entry));
}

}  // namespace
