// The tests' probe of the fast search kernel (search_probe.h): the bound
// parts of the kernel compiled once more, in a namespace of their own, with
// the flags of the tests, which are those of the baseline build.
#include "search_probe.h"

#include <cstring>

#include "encoder/fast_search_state.h"

// The probe calls only the bounds it opens to the tests, not every step of
// the parts that hold them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define VICLINE_KERNEL_NAMESPACE search_probe_kernel
#include "encoder/fast_search_chain_bounds.h"
#include "encoder/fast_search_pair_bounds.h"
#pragma GCC diagnostic pop

namespace search_probe {

namespace kernel = search_probe_kernel;

const double kPreviousShare = kernel::kPreviousShare;

namespace {

// A cell of the kernel's storage with these pixels and entries, read at `strength`.
void fill_cell(CellPixels* pixels, const std::int32_t (*linear)[kChannels], const std::int32_t (*entry)[kChannels],
               int strength) {
    std::memcpy(pixels->linear, linear, sizeof pixels->linear);
    for (int visit = 0; visit < kCellWidth; ++visit)
        for (std::uint32_t c = 0; c < kChannels; ++c)
            pixels->reading[visit][c] = entry_reading(entry[visit][c], strength);
}

// The default colours as the kernel reads them.
const PaletteColumns& probe_palette() {
    static const PaletteColumns columns = [] {
        PaletteColumns made;
        for (int colour = 0; colour < kPaletteSize; ++colour)
            for (std::uint32_t c = 0; c < kChannels; ++c) made.channel[c][colour] = default_palette().linear[colour][c];
        return made;
    }();
    return columns;
}

}  // namespace

double pair_channel_bound(std::int32_t linear2, std::int32_t entry2, std::int32_t p, int strength) {
    const kernel::Doubles4 none = {};
    kernel::Doubles4 bound;
    kernel::pair_channel_bounds(linear2, entry_reading(entry2, strength), kernel::strength_terms(strength),
                                none + static_cast<double>(p), bound);
    return bound[0];
}

void pair_bounds(const std::int32_t* linear2, const std::int32_t* entry2, std::int64_t* bounds, int strength) {
    std::int32_t reading2[kChannels];
    for (std::uint32_t c = 0; c < kChannels; ++c) reading2[c] = entry_reading(entry2[c], strength);
    kernel::pair_bounds(linear2, reading2, kernel::strength_terms(strength), probe_palette(), bounds);
}

std::int64_t cell_least_bound(const std::int32_t (*linear)[kChannels], const std::int32_t (*entry)[kChannels],
                              int strength) {
    CellPixels pixels;
    fill_cell(&pixels, linear, entry, strength);
    return kernel::cell_least(pixels, kernel::strength_terms(strength), probe_palette());
}

double chain_channel_bound(std::int32_t lf, std::int32_t ef, std::int32_t ls, std::int32_t es, std::int32_t pf,
                           std::int32_t ps, bool coupled, int strength) {
    const kernel::Floats8 none = {};
    kernel::Floats8 least;
    const auto first = static_cast<float>(pf), second = static_cast<float>(ps);
    const StrengthTerms terms = kernel::strength_terms(strength);
    const kernel::ChainShares shares = kernel::chain_shares(terms);
    const std::int32_t rf = entry_reading(ef, strength), rs = entry_reading(es, strength);
    if (coupled)
        kernel::chain_channel_least<true>(lf, rf, ls, rs, none + first, none + second, terms, shares, least);
    else
        kernel::chain_channel_least<false>(lf, rf, ls, rs, none + first, none + second, terms, shares, least);
    kernel::Doubles4 bounds[2];
    kernel::float_term_bounds(least, bounds);
    return bounds[0][0];
}

void candidate_cell_bounds(FastSearch* work, const std::int32_t (*linear)[kChannels],
                           const std::int32_t (*entry)[kChannels], LineColours colours, std::int64_t* whole,
                           std::int64_t* first_free, int strength) {
    // Every cell of the line alike; only the first one's bounds are read.
    work->line.terms = kernel::strength_terms(strength);
    for (CellPixels& pixels : work->line.cells) {
        fill_cell(&pixels, linear, entry, strength);
        kernel::bound_chains(&pixels, work->line.terms, probe_palette());
    }
    WalkStorage* walk = &work->walk_storage;
    kernel::bound_candidates(work->line, walk, colours.background);
    const int place = kernel::bound_place(colours.border, colours.auxiliary);
    *whole = static_cast<std::int64_t>(walk->cell_bound[0][place]);
    *first_free = static_cast<std::int64_t>(walk->free_cell_bound[0][place]);
}

void candidate_bounds_of_terms(FastSearch* work, const double (*terms)[kPaletteSize][kPaletteSize], int background,
                               std::int64_t* whole, std::int64_t* first_free) {
    static_assert(kChainTermRows == kernel::kChainRows);
    // Every cell of the line alike; only the first one's bounds are read.
    for (CellPixels& pixels : work->line.cells) {
        std::memcpy(pixels.chain, terms, sizeof pixels.chain);
        std::memcpy(pixels.first_chain, terms[kPairs], sizeof pixels.first_chain);
        kernel::summarise_chains(&pixels);
    }
    WalkStorage* walk = &work->walk_storage;
    kernel::bound_candidates(work->line, walk, background);
    for (int border = 0; border < kBorders; ++border)
        for (int auxiliary = 0; auxiliary < kAuxiliaries; ++auxiliary) {
            const int place = kernel::bound_place(border, auxiliary), bit = auxiliary * kBorders + border;
            whole[bit] = static_cast<std::int64_t>(walk->cell_bound[0][place]);
            first_free[bit] = static_cast<std::int64_t>(walk->free_cell_bound[0][place]);
        }
}

void bound_every_line(FastSearch* search, bool always) { search->chain_from = always ? 0 : kChainFromGroups; }

bool line_was_bounded(const FastSearch* search) { return search->line.chained; }

int walks_to_the_end(const FastSearch* search) {
    int whole = 0;
    for (const int cells : search->reach) whole += cells == kCells;
    return whole;
}

}  // namespace search_probe
