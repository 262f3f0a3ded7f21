// The vector steps of the fast search kernel (fast_search_kernel.h), and
// the only part of it whose code differs by instruction set. The other parts
// are written with the compiler's vector types, which each build maps onto
// its own registers, and call the steps here by name; where AVX2 has a
// single instruction for a step that the generic code spells out (min, max,
// conversions, masks of comparisons, the trie's row masks), the step is
// given both ways under __AVX2__, and the two give the same values for every
// input that arises in the search (no NaN, no value out of range of a
// conversion). The baseline build on x86-64, which always has SSE2, takes
// SSE2's min, max and comparison masks in the same way (under __SSE2__):
// spelled out, a mask of sixteen comparisons took sixteen compares, shifts
// and ors, and a min a compare and three logical steps. The AVX-512 build
// (under VICLINE_WHOLE_MASKS) holds the sixteen colours of a pair in one register per
// channel and compares them into mask registers, whose bits are the colour
// masks the trie wants without a step to gather them; the same registers pick
// a node's kept columns. It has every AVX2 step besides.
#pragma once

// The AVX-512 steps need F (the 512-bit registers and masks), BW and DQ (the
// masks of 32 and 8 bits as whole numbers) and VL.
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__) && defined(__AVX512VL__)
#define VICLINE_WHOLE_MASKS 1
#endif

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>  // x86-64 always has SSE2
#endif

#include <cstdint>
#include <cstring>

#include "colour/palette.h"
#include "encoder/records.h"

// The namespace of the build being compiled, which its includer names
// (fast_search_kernel.h); this one serves a part parsed alone, as an editor
// or a linter does, which uses only some of what the parts define.
#ifndef VICLINE_KERNEL_NAMESPACE
#define VICLINE_KERNEL_NAMESPACE fast_search_kernel
#pragma GCC diagnostic ignored "-Wunused-function"
#endif

namespace VICLINE_KERNEL_NAMESPACE {
namespace {

constexpr int kCellColours = kCellCodes - kMulticolourFlag;  // 8: cell colours 0..7

// Vectors of eight and four lanes; the compiler splits them into whatever
// vector width the target has.
typedef std::int32_t Lanes8 __attribute__((vector_size(kCellColours * sizeof(std::int32_t))));
typedef std::int32_t Lanes4 __attribute__((vector_size(4 * sizeof(std::int32_t))));
typedef std::int64_t Masks4 __attribute__((vector_size(4 * sizeof(std::int64_t))));
typedef double Doubles4 __attribute__((vector_size(4 * sizeof(double))));
typedef float Floats8 __attribute__((vector_size(8 * sizeof(float))));

// A pair's colours are evaluated kPairLanes at a time, their errors
// kPairDoubles at a time: all sixteen in one register where the build has
// 512-bit registers, else eight, few enough that every vector stays in a
// register.
#if defined(VICLINE_WHOLE_MASKS)
constexpr int kPairLanes = 16, kPairDoubles = 8;
#else
constexpr int kPairLanes = 8, kPairDoubles = 4;
#endif
typedef std::int32_t PairLanes __attribute__((vector_size(kPairLanes * sizeof(std::int32_t))));
typedef double PairDoubles __attribute__((vector_size(kPairDoubles * sizeof(double))));

// A cell's eight hires codes go kHiresLanes at a time: all eight in one
// register, their choices in a mask register, where the build has 512-bit
// registers; else four, at which comparisons and blends of doubles stay in
// vector registers.
#if defined(VICLINE_WHOLE_MASKS)
constexpr int kHiresLanes = 8;
#else
constexpr int kHiresLanes = 4;
#endif
typedef std::int32_t HiresLanes __attribute__((vector_size(kHiresLanes * sizeof(std::int32_t))));
typedef double HiresDoubles __attribute__((vector_size(kHiresLanes * sizeof(double))));
typedef std::int64_t HiresMasks __attribute__((vector_size(kHiresLanes * sizeof(std::int64_t))));

// Operations on four doubles or eight floats, each a single instruction where
// the vector unit has one. Vectors go in and out by reference: by value their
// calling convention would depend on the vector unit of the build (GCC warns
// that it changes the ABI, for four whole numbers too on 32-bit x86 without
// SSE).
#if !defined(__AVX2__) && defined(__SSE2__)
// Applies `step` to the two SSE registers (of type Half) that hold x and y.
template <class Half, class Vector, class Step>
inline void by_halves(Vector& x, const Vector& y, Step step) {
    Half a[2], b[2];
    std::memcpy(a, &x, sizeof a);
    std::memcpy(b, &y, sizeof b);
    a[0] = step(a[0], b[0]);
    a[1] = step(a[1], b[1]);
    std::memcpy(&x, a, sizeof a);
}
#endif

template <class Vector>
inline void set_min(Vector& x, const Vector& y) {
#if defined(__AVX2__) || defined(__SSE2__)
    constexpr bool kDoubles = sizeof x[0] == sizeof(double);
#endif
#if defined(__AVX2__)
#if defined(VICLINE_WHOLE_MASKS)
    // Spelt out, as a compare into a mask and a blend: GCC 12's
    // intrinsic warns of its own undefined input.
    if constexpr (sizeof x == 64)
        x = x < y ? x : y;
    else
#endif
        if constexpr (kDoubles)
        x = reinterpret_cast<Vector>(_mm256_min_pd(reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(y)));
    else
        x = reinterpret_cast<Vector>(_mm256_min_ps(reinterpret_cast<__m256>(x), reinterpret_cast<__m256>(y)));
#elif defined(__SSE2__)
    if constexpr (kDoubles)
        by_halves<__m128d>(x, y, [](__m128d a, __m128d b) { return _mm_min_pd(a, b); });
    else
        by_halves<__m128>(x, y, [](__m128 a, __m128 b) { return _mm_min_ps(a, b); });
#else
    x = x < y ? x : y;
#endif
}

template <class Vector>
inline void set_max(Vector& x, const Vector& y) {
#if defined(__AVX2__) || defined(__SSE2__)
    constexpr bool kDoubles = sizeof x[0] == sizeof(double);
#endif
#if defined(__AVX2__)
#if defined(VICLINE_WHOLE_MASKS)
    // Spelt out, as a compare into a mask and a blend: GCC 12's
    // intrinsic warns of its own undefined input.
    if constexpr (sizeof x == 64)
        x = x > y ? x : y;
    else
#endif
        if constexpr (kDoubles)
        x = reinterpret_cast<Vector>(_mm256_max_pd(reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(y)));
    else
        x = reinterpret_cast<Vector>(_mm256_max_ps(reinterpret_cast<__m256>(x), reinterpret_cast<__m256>(y)));
#elif defined(__SSE2__)
    if constexpr (kDoubles)
        by_halves<__m128d>(x, y, [](__m128d a, __m128d b) { return _mm_max_pd(a, b); });
    else
        by_halves<__m128>(x, y, [](__m128 a, __m128 b) { return _mm_max_ps(a, b); });
#else
    x = x > y ? x : y;
#endif
}

// Clamps every lane to [low, high].
template <class Vector>
inline void clamp_vector(Vector& v, const Vector& low, const Vector& high) {
    set_max(v, low);
    set_min(v, high);
}

// Conversions between four whole numbers and four doubles.
inline void to_doubles(const Lanes4& v, Doubles4& out) {
#if defined(__AVX2__)
    out = reinterpret_cast<Doubles4>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(v)));
#else
    out = __builtin_convertvector(v, Doubles4);
#endif
}

inline void to_lanes(const Doubles4& v, Lanes4& out) {
#if defined(__AVX2__)
    out = reinterpret_cast<Lanes4>(_mm256_cvttpd_epi32(reinterpret_cast<__m256d>(v)));
#else
    out = __builtin_convertvector(v, Lanes4);
#endif
}

#if defined(VICLINE_WHOLE_MASKS)
// The same for eight, one instruction each way, where GCC splits a
// conversion of eight in two. The forms with a mask of every lane: GCC 12's
// plain intrinsics warn of their own undefined input.
constexpr __mmask8 kEveryLane = 0xFF;
inline void to_doubles(const HiresLanes& v, HiresDoubles& out) {
    out = reinterpret_cast<HiresDoubles>(_mm512_maskz_cvtepi32_pd(kEveryLane, reinterpret_cast<__m256i>(v)));
}
inline void to_lanes(const HiresDoubles& v, HiresLanes& out) {
    out = reinterpret_cast<HiresLanes>(_mm512_maskz_cvttpd_epi32(kEveryLane, reinterpret_cast<__m512d>(v)));
}
#endif

// Four doubles from memory and back, at any alignment: whole, where GCC
// would otherwise split an unaligned copy in halves, whose stores a whole
// read then waits for.
inline void load_doubles(const double* from, Doubles4& out) {
#if defined(__AVX2__)
    out = reinterpret_cast<Doubles4>(_mm256_loadu_pd(from));
#else
    std::memcpy(&out, from, sizeof out);
#endif
}

inline void store_doubles(const Doubles4& v, double* to) {
#if defined(__AVX2__)
    _mm256_storeu_pd(to, reinterpret_cast<__m256d>(v));
#else
    std::memcpy(to, &v, sizeof v);
#endif
}

// Lanes 4q .. 4q + 3 of eight, as doubles.
inline void quarter_to_doubles(const Lanes8& v, int quarter, Doubles4& out) {
    Lanes4 part;
    std::memcpy(&part, reinterpret_cast<const char*>(&v) + quarter * sizeof part, sizeof part);
    to_doubles(part, out);
}

// Lanes kPairDoubles * p onwards of `v`, as doubles.
inline void part_to_doubles(const PairLanes& v, int part, PairDoubles& out) {
#if defined(VICLINE_WHOLE_MASKS)
    HiresLanes eight;
    std::memcpy(&eight, reinterpret_cast<const char*>(&v) + part * sizeof eight, sizeof eight);
    to_doubles(eight, out);
#else
    quarter_to_doubles(v, part, out);
#endif
}

// Clamps every lane to 0..`top` with shifts and masks, which every vector
// unit has, where clamp_linear compares.
template <class Lanes>
inline void clamp_lanes(Lanes& v, const Lanes& top) {
    v &= ~(v >> 31);
    v -= top;
    v = (v & (v >> 31)) + top;
}

// Multiplies every lane by `factor`, where no product reaches 2^24. SSE2 has
// no multiply of 32-bit lanes, and spelt out one takes six steps; a float
// holds such a product exactly, and the conversions there and back are one
// step each.
// The full strength's carry share, 7 * 16 = 128 - 16, is two shifts and a
// subtraction, as it was when it was a constant.
inline void multiply_lanes(PairLanes& v, std::int32_t factor) {
#if defined(__SSE2__) && !defined(__SSE4_1__)
    static_assert(sizeof(PairLanes) == sizeof(Floats8));
    constexpr std::int32_t kFullShare = 7 * 16;
    if (factor == kFullShare) {
        v = (v << 7) - (v << 4);
        return;
    }
    v = __builtin_convertvector(__builtin_convertvector(v, Floats8) * static_cast<float>(factor), PairLanes);
#else
    v *= factor;
#endif
}

// The pair errors of a node, ready to be compared with each other and with
// what is left of the bound; each comparison gives a mask of colours.
struct PairOrder {
    const double* error;
#if defined(VICLINE_WHOLE_MASKS)
    __m512d half[2];
#elif defined(__AVX2__)
    __m256d quarter[4];
#endif
};

PairOrder pair_order(const double* error) {
    PairOrder order;
    order.error = error;
#if defined(VICLINE_WHOLE_MASKS)
    for (int h = 0; h < 2; ++h) order.half[h] = _mm512_loadu_pd(error + 8 * h);
#elif defined(__AVX2__)
    for (int q = 0; q < 4; ++q) order.quarter[q] = _mm256_loadu_pd(error + 4 * q);
#endif
    return order;
}

// The colours among the first `kColours` whose pair error is strictly below
// `value` (or, for kAbove, strictly above it).
template <bool kAbove, int kColours>
inline unsigned colours_compared(const PairOrder& order, double value) {
#if defined(VICLINE_WHOLE_MASKS)
    static_assert(kColours % 8 == 0);
    constexpr int kPredicate = kAbove ? _CMP_GT_OQ : _CMP_LT_OQ;
    const __m512d x = _mm512_set1_pd(value);
    unsigned bits = _mm512_cmp_pd_mask(order.half[0], x, kPredicate);
    if constexpr (kColours > 8) bits |= static_cast<unsigned>(_mm512_cmp_pd_mask(order.half[1], x, kPredicate)) << 8;
    return bits;
#elif defined(__AVX2__)
    constexpr int kPredicate = kAbove ? _CMP_GT_OQ : _CMP_LT_OQ;
    const __m256d x = _mm256_set1_pd(value);
    unsigned bits = 0;
#pragma GCC unroll 4
    for (int q = 0; q < kColours / 4; ++q)
        bits |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(order.quarter[q], x, kPredicate))) << (4 * q);
    return bits;
#elif defined(__SSE2__)
    const __m128d x = _mm_set1_pd(value);
    unsigned bits = 0;
#pragma GCC unroll 8
    for (int q = 0; q < kColours / 2; ++q) {
        const __m128d two = _mm_loadu_pd(order.error + 2 * q);
        bits |= static_cast<unsigned>(_mm_movemask_pd(kAbove ? _mm_cmpgt_pd(two, x) : _mm_cmplt_pd(two, x))) << (2 * q);
    }
    return bits;
#else
    unsigned bits = 0;
    for (int y = 0; y < kColours; ++y)
        bits |= static_cast<unsigned>(kAbove ? order.error[y] > value : order.error[y] < value) << y;
    return bits;
#endif
}

// Sixteen columns of 64-bit row masks, with the set of those that are not
// empty and the union of their rows: the nodes of the pair trie
// (fast_search_trie.h), one column per auxiliary colour.
struct RowColumns {
    std::uint64_t column[kAuxiliaries];
    unsigned filled;
    std::uint64_t present;
};

#if defined(__AVX2__)
// Lane masks for four columns at a time: entry n keeps lane q when bit q of n
// is set.
// clang-format off
constexpr std::int64_t kLaneKeep[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},   {0, 0, -1, 0},   {-1, 0, -1, 0},
    {0, -1, -1, 0}, {-1, -1, -1, 0}, {0, 0, 0, -1},   {-1, 0, 0, -1},   {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};
// clang-format on
#endif

// Fills `child` with the given rows of the kept columns of `node` (which
// must be filled there), with its filled columns and the union of its rows;
// only its filled columns are to be read.
inline void keep_rows(const RowColumns& node, unsigned kept, std::uint64_t rows, RowColumns* child) {
#if defined(VICLINE_WHOLE_MASKS)
    // The kept columns are a mask register's lanes: the others are neither
    // read nor kept, and the filled ones come out as a mask too.
    const __m512i wanted = _mm512_set1_epi64(static_cast<long long>(rows));
    __m512i any = _mm512_setzero_si512();
    unsigned filled = 0;
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const auto keep = static_cast<__mmask8>(kept >> (8 * h));
        const __m512i taken = _mm512_maskz_and_epi64(keep, _mm512_maskz_loadu_epi64(keep, node.column + 8 * h), wanted);
        _mm512_storeu_si512(child->column + 8 * h, taken);
        any = _mm512_or_si512(any, taken);
        filled |= static_cast<unsigned>(_mm512_test_epi64_mask(taken, taken)) << (8 * h);
    }
    // The halves by copy: GCC 12's extract intrinsic warns of its own
    // undefined input.
    __m256i halves[2];
    std::memcpy(halves, &any, sizeof halves);
    const __m256i quarter = _mm256_or_si256(halves[0], halves[1]);
    const __m128i half = _mm_or_si128(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&child->present), _mm_or_si128(half, _mm_unpackhi_epi64(half, half)));
    child->filled = filled;
#elif defined(__AVX2__)
    // Without branches: the columns that are not kept come out empty.
    const __m256i wanted = _mm256_set1_epi64x(static_cast<long long>(rows)), zero = _mm256_setzero_si256();
    __m256i any = zero;
    unsigned empty = 0;
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneKeep[kept >> (4 * q) & 15]));
        const __m256i columns = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(node.column + 4 * q));
        const __m256i taken = _mm256_and_si256(_mm256_and_si256(columns, wanted), keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(child->column + 4 * q), taken);
        any = _mm256_or_si256(any, taken);
        empty |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(taken, zero))))
                 << (4 * q);
    }
    const __m128i half = _mm_or_si128(_mm256_castsi256_si128(any), _mm256_extracti128_si256(any, 1));
    // A store rather than _mm_cvtsi128_si64, which 32-bit x86 does not have.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&child->present), _mm_or_si128(half, _mm_unpackhi_epi64(half, half)));
    child->filled = ~empty & 0xFFFFu;
#else
    child->filled = 0;
    child->present = 0;
    for (unsigned columns = kept; columns; columns &= columns - 1) {
        const int auxiliary = __builtin_ctz(columns);
        const std::uint64_t taken = node.column[auxiliary] & rows;
        child->column[auxiliary] = taken;
        child->filled |= static_cast<unsigned>(taken != 0) << auxiliary;
        child->present |= taken;
    }
#endif
}

}  // namespace
}  // namespace VICLINE_KERNEL_NAMESPACE
