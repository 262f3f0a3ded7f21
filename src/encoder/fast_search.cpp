// The fast line colour search: its storage, the baseline build of its kernel,
// and the choice, once per line, of the build that suits the processor.
#include "encoder/fast_search.h"

#include <new>

#include "encoder/fast_search_state.h"
#include "support/heap.h"

// The baseline build of the kernel, in a namespace of its own
// (fast_search_kernel.h).
#define VICLINE_KERNEL_NAMESPACE fast_search_baseline
#include "encoder/fast_search_kernel.h"

FastSearch* fast_search_create(const Heap& heap) {
    void* block = heap_take(heap, sizeof(FastSearch));
    if (!block) return nullptr;
    auto* search = new (block) FastSearch{};
    for (int background = 0; background < kBackgrounds; ++background) search->background_order[background] = background;
    search->chain_from = kChainFromGroups;
    fast_search_set_palette(search, default_palette());
    return search;
}

void fast_search_set_palette(FastSearch* search, const Palette& palette) {
    for (int colour = 0; colour < kPaletteSize; ++colour)
        for (std::uint32_t c = 0; c < kChannels; ++c) search->line.palette.channel[c][colour] = palette.linear[colour][c];
}

namespace {

void stop_team(FastSearch* search, const Heap& heap) {
    team_destroy(search->team, heap);
    search->team = nullptr;
}

}  // namespace

void fast_search_destroy(FastSearch* search, const Heap& heap) {
    if (!search) return;
    stop_team(search, heap);
    heap_release(heap, search->team_storage);
    search->~FastSearch();
    heap_release(heap, search);
}

bool fast_search_use_threads(FastSearch* search, int threads, const Heap& heap, const ThreadGate* gate) {
    const int wanted = threads < 1 ? 1 : threads > kMostSearchThreads ? kMostSearchThreads : threads;
    if (wanted == fast_search_threads(search)) return true;
    stop_team(search, heap);
    const int team_threads = wanted - 1;
    if (team_threads == 0) return true;
    // The walk storage is kept for a later count that needs no more.
    if (team_threads > search->stored) {
        heap_release(heap, search->team_storage);
        search->stored = 0;
        search->team_storage = static_cast<WalkStorage*>(heap_take(heap, sizeof(WalkStorage) * team_threads));
        if (!search->team_storage) return false;
        search->stored = team_threads;
    }
    search->team = team_create(team_threads, heap, gate);
    if (!search->team) return false;
    // A team without threads would only cost the rounds.
    if (team_size(search->team) == 0) stop_team(search, heap);
    return true;
}

int fast_search_threads(const FastSearch* search) { return search->team ? 1 + team_size(search->team) : 1; }

bool fast_search_has_wider_build() {
#if defined(VICLINE_AVX2_KERNEL)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

LineChoice fast_line_choice(FastSearch* search, RowTable linear, int line, const ErrorRow* current, Search build,
                            int strength) {
    const std::int32_t* row = linear_row(linear, static_cast<std::uint32_t>(line));
#if defined(VICLINE_AVX2_KERNEL)
    if (build != SEARCH_FAST_BASELINE && fast_search_has_wider_build())
        return fast_search_avx2::line_choice(search, row, line, current, strength);
#else
    (void)build;
#endif
    return fast_search_baseline::search_line(search, row, line, current, strength);
}
