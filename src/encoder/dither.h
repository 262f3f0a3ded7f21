// The dithering rules, shared by the cell kernel (cell.cpp) and the fast
// search (fast_search_kernel.h and its parts), which must agree on them bit for bit.
//
// A pixel's error is diffused in sixteenths: 7 to the pixel ahead in the scan,
// 1 below ahead, 5 below and 3 below behind. What the error entries hold does
// not depend on the dither strength S (0..16, the sixteenths of each entry
// that a pixel takes up): a pixel reads its entry E as
// floor((S E + 128) / 256) whole steps, the nearest with halves rounded up,
// and its value with that added is clamped to 0..65535. At full strength,
// 16, that is floor((E + 8) / 16) for every E; at 0 no error is taken up at
// all. The fast search applies the same rules to several values at once in
// vector form; it takes every number from here, so a change made here
// reaches both.
//
// Everything here has internal linkage, for the reason given in scan.h.
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "encoder/records.h"

namespace {

constexpr std::int32_t kShareAhead = 7;        // sixteenths to the next pixel in the scan
constexpr std::int32_t kShareBelowAhead = 1;   // to the pixel below that one
constexpr std::int32_t kShareBelow = 5;        // to the pixel below
constexpr std::int32_t kShareBelowBehind = 3;  // to the pixel below the previous one
constexpr int kShareShift = 4;                 // shares are sixteenths: an entry is 16 times a step
constexpr std::int32_t kShareWhole = 1 << kShareShift;
static_assert(kShareAhead + kShareBelowAhead + kShareBelow + kShareBelowBehind == kShareWhole);

// The strength is in sixteenths too, so a reading is in 256ths of a step.
static_assert(kFullStrength == kShareWhole);
constexpr int kReadingShift = 2 * kShareShift;
constexpr std::int32_t kReadingWhole = 1 << kReadingShift;
constexpr std::int32_t kReadingHalf = kReadingWhole / 2;  // rounds a reading to the nearest step

// An entry as a pixel reads it at `strength`, in 256ths of a step with the
// rounding half added: the pixel adds reading >> kReadingShift steps. A
// share of d passed on within the scan adds kShareAhead * strength * d to
// it. |strength * entry| stays below 16 * 16 * 65536, far inside 32 bits.
inline std::int32_t entry_reading(std::int32_t entry, int strength) { return strength * entry + kReadingHalf; }

// Gives `v` clamped to the range of linear light.
inline std::int32_t clamp_linear(std::int32_t v) { return v < 0 ? 0 : (v > kLinearMax ? kLinearMax : v); }

// A pixel's value with a reading of its error applied and clamped.
inline std::int32_t value_at_reading(std::int32_t linear, std::int32_t reading) {
    return clamp_linear(linear + (reading >> kReadingShift));
}

// A pixel's value with its diffused error, read at `strength`, applied and clamped.
inline std::int32_t adjusted_value(std::int32_t linear, std::int32_t entry, int strength) {
    return value_at_reading(linear, entry_reading(entry, strength));
}

}  // namespace
