// The shared best of a line's walks as one word (line_share.h).
#include "encoder/line_share.h"

#include "colour/palette.h"

namespace {

constexpr int kOrderBits = 11;
static_assert(kLineOrders == 1 << kOrderBits);
constexpr std::uint64_t kNoBestWord = std::numeric_limits<std::uint64_t>::max();

// No line's error comes near the top of the word: every pixel's error is at
// most the largest weighted distance in linear light.
constexpr double kLargestPixelError =
    (kDistanceWeights[0] + kDistanceWeights[1] + kDistanceWeights[2]) * double{kLinearMax} * kLinearMax;
static_assert(kLargestPixelError * kPictureWidth < double(kNoBestWord >> kOrderBits) / 2);

std::uint64_t word_of(const LineBest& best) {
    if (best.order == kLineOrders) return kNoBestWord;
    return static_cast<std::uint64_t>(best.error) << kOrderBits | static_cast<std::uint64_t>(best.order);
}

LineBest best_of(std::uint64_t word) {
    if (word == kNoBestWord) return kNoLineBest;
    return LineBest{static_cast<std::int64_t>(word >> kOrderBits), static_cast<int>(word & (kLineOrders - 1))};
}

}  // namespace

void share_begin(LineShare* share) {
    share->best.store(kNoBestWord, std::memory_order_relaxed);
    share_begin_jobs(share);
}

void share_begin_jobs(LineShare* share) { share->next.store(0, std::memory_order_relaxed); }

// Relaxed: the word is all a reader takes from the walk that wrote it.
LineBest share_best(const LineShare* share) { return best_of(share->best.load(std::memory_order_relaxed)); }

void share_offer(LineShare* share, const LineBest& best) {
    const std::uint64_t word = word_of(best);
    std::uint64_t seen = share->best.load(std::memory_order_relaxed);
    while (word < seen && !share->best.compare_exchange_weak(seen, word, std::memory_order_relaxed)) {
    }
}

int share_take(LineShare* share) { return share->next.fetch_add(1, std::memory_order_relaxed); }
