// The fast line colour search: the same choice as the literal search, found
// by sharing work among the 2048 candidates instead of encoding each line
// 2048 times.
//
// Why this is exact. Within one line the error diffused into the next row never
// influences a choice on the line itself, and the only thing a cell hands on
// to the next cell in scan order is seven sixteenths of its last pixel's error,
// added to the next cell's first pixel (the "carry"). So a cell's outcome is a
// function of the cell, the carry that reaches it and the colours it may use.
// Hires cells use only the background, so candidates that share a background
// and a carry share every hires result; multicolour cells choose pair by pair,
// and candidates whose earlier pairs took the same colour share the state of
// the next pair. Candidates that share their error so far, their carry and
// their codes behave alike for the rest of the line. Errors are whole
// numbers, held exactly in 64-bit integers, and every comparison keeps the
// literal order of candidates on ties: lowest cell code within a cell, first
// line colours in (background, border, auxiliary) order within a line.
#pragma once

#include "colour/palette.h"
#include "encoder/records.h"
#include "encoder/work_team.h"
#include "support/heap.h"
#include "vicline.h"

// The search's working storage (about 375 KB, and 80 KB for each thread
// after the caller's), taken once so that nothing is allocated while lines
// are searched.
struct FastSearch;

// Gives the storage of a search from `heap`, or null when it cannot be had.
// It searches on the caller's thread alone until fast_search_use_threads.
FastSearch* fast_search_create(const Heap& heap = default_heap());

// Stops the search's threads and releases its storage to the heap it came
// from; null is allowed and does nothing.
void fast_search_destroy(FastSearch* search, const Heap& heap = default_heap());

// Sets the colours the search converts to, from which it works out every
// table of its own that follows from them; until then, and after create,
// they are default_palette()'s.
void fast_search_set_palette(FastSearch* search, const Palette& palette);

// The most threads that walk a line at once, the caller's among them: one
// for each background after the first, whose walk the caller makes alone
// before the others begin.
constexpr int kMostSearchThreads = VICLINE_MOST_THREADS;
static_assert(kMostSearchThreads == kBackgrounds - 1, "one thread for each background after the first");

// Makes the search walk each line with `threads` threads, the caller's among
// them and at most kMostSearchThreads; 1 or fewer keeps every walk on the
// caller's thread. The threads are started here, once, from `heap` (the
// search's), and kept for every line until another count is asked for or
// the search is destroyed; where a thread cannot be started the search runs
// with those that could be (fast_search_threads tells), and `gate`, where
// given, decides which may start. Gives false when the storage for the
// threads cannot be had; the search then walks on the caller's thread alone.
// Whatever the count, every line's choice is the same.
bool fast_search_use_threads(FastSearch* search, int threads, const Heap& heap = default_heap(),
                             const ThreadGate* gate = nullptr);

// The threads that walk each line, the caller's among them.
int fast_search_threads(const FastSearch* search);

// Tells whether SEARCH_FAST runs a wider build of the kernel than the
// baseline one on this processor.
bool fast_search_has_wider_build();

// Tells whether the library has the kernel build that `build` forces and
// this processor and system run it (SEARCH_FAST and SEARCH_FAST_BASELINE
// always; SEARCH_LITERAL is no kernel build).
bool fast_search_runs_build(Search build);

// Gives the line colours that the literal search would choose for `line`,
// given the error that the lines above left in `current`, with the cell codes
// that the literal line encoder picks for them, both at the dither strength
// `strength` (0..kFullStrength). SEARCH_FAST_BASELINE, SEARCH_FAST_AVX2 and
// SEARCH_FAST_AVX512 run that build of the kernel, or where it does not run
// here (fast_search_runs_build) the widest narrower one that does; any other
// choice the widest build the processor runs. Every build gives the same
// choice. Cannot fail.
LineChoice fast_line_choice(FastSearch* search, RowTable linear, int line, const ErrorRow* current,
                            Search build = SEARCH_FAST, int strength = kFullStrength);
