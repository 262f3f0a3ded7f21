// What the walks of one line share while threads walk its backgrounds side by
// side: the best line colours found so far, and the next job of the round.
//
// The best is one 64-bit word, error * 2048 + place in the literal order, so
// that the word's order is the order of (error, place) and one
// compare-and-swap lowers both at once: whatever a walk reads is the exact
// error and place of a candidate that some walk has finished, which is all a
// walk needs to drop what cannot beat it, however late it reads. A walk
// offers its best when it ends; the word only ever goes down.
//
// The operations are functions of their own, compiled once with the
// baseline instruction set: the AVX2 build of the kernel calls them and so
// emits no copy of the library's atomic templates (fast_search_kernel.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "encoder/records.h"

// Line colours compared as (error, place in the literal search order), so
// that a tie still goes to the candidate tried first there.
struct LineBest {
    std::int64_t error;
    int order;  // background * 128 + border * 16 + auxiliary
};

constexpr int kLineOrders = kBackgrounds * kBorders * kAuxiliaries;
// What stands for no line colours at all: any candidate beats it.
constexpr LineBest kNoLineBest{std::numeric_limits<std::int64_t>::max(), kLineOrders};

struct LineShare {
    std::atomic<std::uint64_t> best;
    std::atomic<int> next;
};

// Starts a line: no best yet, and job 0 next.
void share_begin(LineShare* share);

// Starts the jobs of another round at job 0; the best stays.
void share_begin_jobs(LineShare* share);

// The best so far, or kNoLineBest.
LineBest share_best(const LineShare* share);

// Makes `best` the best so far where it beats that.
void share_offer(LineShare* share, const LineBest& best);

// Gives the number of the next job of the round (a background to walk, a
// cell to bound), 0, 1, 2 ... in turn to whoever asks first: each is done
// once.
int share_take(LineShare* share);
