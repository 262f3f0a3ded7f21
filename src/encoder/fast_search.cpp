// The fast line colour search: its storage, the baseline build of its kernel,
// and the choice, once per line, of the build that suits the processor.
#include "encoder/fast_search.h"

#include <new>

#if defined(VICLINE_AVX512_KERNEL)
#include <cpuid.h>
#endif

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
        for (std::uint32_t c = 0; c < kChannels; ++c)
            search->line.palette.channel[c][colour] = palette.linear[colour][c];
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

namespace {

#if defined(VICLINE_AVX512_KERNEL)
// The processor's flags say that it has the instructions, not that the
// system saves the mask and 512-bit registers when it switches threads:
// XCR0 says that (bits 1 and 2, the SSE and AVX state; 5 to 7, the masks and
// both halves of the 512-bit registers).
constexpr unsigned kAvx512State = 0xE6;

bool avx512_runs() {
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512dq") || !__builtin_cpu_supports("avx512vl"))
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return false;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & kAvx512State) == kAvx512State;
}
#endif

// The widest build that runs here, as the build that forces it.
Search widest_build() {
#if defined(VICLINE_AVX512_KERNEL)
    static const bool avx512 = avx512_runs();
    if (avx512) return SEARCH_FAST_AVX512;
#endif
#if defined(VICLINE_AVX2_KERNEL)
    if (__builtin_cpu_supports("avx2")) return SEARCH_FAST_AVX2;
#endif
    return SEARCH_FAST_BASELINE;
}

}  // namespace

bool fast_search_has_wider_build() { return widest_build() != SEARCH_FAST_BASELINE; }

bool fast_search_runs_build(Search build) {
    switch (build) {
        case SEARCH_FAST:
        case SEARCH_FAST_BASELINE: return true;
        case SEARCH_FAST_AVX2: return widest_build() != SEARCH_FAST_BASELINE;
        case SEARCH_FAST_AVX512: return widest_build() == SEARCH_FAST_AVX512;
        case SEARCH_LITERAL: return false;
    }
    return false;
}

LineChoice fast_line_choice(FastSearch* search, RowTable linear, int line, const ErrorRow* current, Search build,
                            int strength) {
    const std::int32_t* row = linear_row(linear, static_cast<std::uint32_t>(line));
    const Search widest = widest_build();
    // The builds are ordered by width, the forced one at most the widest.
    const Search run = build == SEARCH_FAST_BASELINE || build == SEARCH_FAST_AVX2 || build == SEARCH_FAST_AVX512
                           ? (build < widest ? build : widest)
                           : widest;
    switch (run) {
#if defined(VICLINE_AVX512_KERNEL)
        case SEARCH_FAST_AVX512: return fast_search_avx512::line_choice(search, row, line, current, strength);
#endif
#if defined(VICLINE_AVX2_KERNEL)
        case SEARCH_FAST_AVX2: return fast_search_avx2::line_choice(search, row, line, current, strength);
#endif
        default: return fast_search_baseline::search_line(search, row, line, current, strength);
    }
}
