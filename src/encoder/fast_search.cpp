// The fast line colour search: its storage, the baseline build of its kernel,
// and the choice, once per line, of the build that suits the processor.
#include "encoder/fast_search.h"

#if defined(__AVX2__)
#include <immintrin.h>  // a build for a target with AVX2 takes the kernel's AVX2 steps here too
#elif defined(__SSE2__)
#include <emmintrin.h>  // x86-64 always has SSE2: the kernel takes its SSE2 steps
#endif

#include <cstring>
#include <limits>

#include "colour/palette.h"
#include "encoder/dither.h"
#include "encoder/fast_search_state.h"
#include "encoder/pair_bound.h"
#include "encoder/scan.h"
#include "image/heap.h"

namespace fast_search_baseline {
namespace {
#include "encoder/fast_search_kernel.inc"
}  // namespace
}  // namespace fast_search_baseline

FastSearch* fast_search_create(const Heap& heap) {
    auto* search = static_cast<FastSearch*>(heap_take(heap, sizeof(FastSearch)));
    if (!search) return nullptr;
    std::memset(search, 0, sizeof *search);
    for (int background = 0; background < kBackgrounds; ++background) search->walk[background] = background;
    search->chain_from = kChainFromGroups;
    return search;
}

void fast_search_destroy(FastSearch* search, const Heap& heap) { heap_give(heap, search); }

void fast_search_bound_every_line(FastSearch* search, bool always) {
    search->chain_from = always ? 0 : kChainFromGroups;
}

bool fast_search_has_wider_build() {
#if defined(VICLINE_AVX2_KERNEL)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

LineChoice fast_line_choice(FastSearch* search, RowTable linear, int line, const ErrorRow* current, Search build) {
    const std::int32_t* row = linear_row(linear, static_cast<std::uint32_t>(line));
#if defined(VICLINE_AVX2_KERNEL)
    if (build != SEARCH_FAST_BASELINE && fast_search_has_wider_build())
        return fast_search_avx2::line_choice(search, row, line, current);
#else
    (void)build;
#endif
    return fast_search_baseline::search_line(search, row, line, current);
}

double pair_channel_bound(std::int32_t linear2, std::int32_t entry2, std::int32_t p) {
    return fast_search_baseline::pair_channel_bound(linear2, entry2, p);
}

void pair_bounds(const std::int32_t* linear2, const std::int32_t* entry2, std::int64_t* bounds) {
    fast_search_baseline::pair_bounds(linear2, entry2, bounds);
}

std::int64_t cell_least_bound(const std::int32_t (*linear)[kChannels], const std::int32_t (*entry)[kChannels]) {
    CellPixels pixels;
    std::memcpy(pixels.linear, linear, sizeof pixels.linear);
    std::memcpy(pixels.entry, entry, sizeof pixels.entry);
    return fast_search_baseline::cell_least(pixels);
}

double chain_channel_bound(std::int32_t lf, std::int32_t ef, std::int32_t ls, std::int32_t es, std::int32_t pf,
                           std::int32_t ps, bool coupled) {
    using fast_search_baseline::Doubles4;
    const Doubles4 none = {};
    Doubles4 least;
    if (coupled)
        fast_search_baseline::chain_channel_least<true>(lf, ef, ls, es, none + pf, none + ps, least);
    else
        fast_search_baseline::chain_channel_least<false>(lf, ef, ls, es, none + pf, none + ps, least);
    return least[0];
}

void candidate_cell_bounds(FastSearch* work, const std::int32_t (*linear)[kChannels],
                           const std::int32_t (*entry)[kChannels], LineColours colours, std::int64_t* whole,
                           std::int64_t* first_free) {
    // Every cell of the line alike; only the first one's bounds are read.
    for (CellPixels& pixels : work->cells) {
        std::memcpy(pixels.linear, linear, sizeof pixels.linear);
        std::memcpy(pixels.entry, entry, sizeof pixels.entry);
        fast_search_baseline::bound_chains(&pixels);
    }
    fast_search_baseline::bound_candidates(work, colours.background);
    const int bit = colours.auxiliary * kBorders + colours.border;
    *whole = static_cast<std::int64_t>(work->cell_bound[0][bit]);
    *first_free = static_cast<std::int64_t>(work->free_cell_bound[0][bit]);
}
