// The fast line colour search: its storage, the baseline build of its kernel,
// and the choice, once per line, of the build that suits the processor.
#include "encoder/fast_search.h"

#include <cstring>

#include "encoder/fast_search_state.h"
#include "image/heap.h"

// The baseline build of the kernel, in a namespace of its own
// (fast_search_kernel.h).
#define VICLINE_KERNEL_NAMESPACE fast_search_baseline
#include "encoder/fast_search_kernel.h"

FastSearch* fast_search_create(const Heap& heap) {
    auto* search = static_cast<FastSearch*>(heap_take(heap, sizeof(FastSearch)));
    if (!search) return nullptr;
    std::memset(search, 0, sizeof *search);
    for (int background = 0; background < kBackgrounds; ++background) search->walk[background] = background;
    search->chain_from = kChainFromGroups;
    return search;
}

void fast_search_destroy(FastSearch* search, const Heap& heap) { heap_give(heap, search); }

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
