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

#include "encoder/records.h"
#include "image/heap.h"

// The search's working storage (about 340 KB), taken once so that nothing is
// allocated while lines are searched.
struct FastSearch;

// Gives the storage of a search from `heap`, or null when it cannot be had.
FastSearch* fast_search_create(const Heap& heap = default_heap());

// Releases the storage of a search to the heap it came from; null is allowed
// and does nothing.
void fast_search_destroy(FastSearch* search, const Heap& heap = default_heap());

// Tells whether SEARCH_FAST runs a wider build of the kernel than the
// baseline one on this processor.
bool fast_search_has_wider_build();

// Gives the line colours that the literal search would choose for `line`,
// given the error that the lines above left in `current`, with the cell codes
// that the literal line encoder picks for them. SEARCH_FAST_BASELINE runs the
// baseline build of the kernel; any other choice the widest build the
// processor has. Cannot fail.
LineChoice fast_line_choice(FastSearch* search, RowTable linear, int line, const ErrorRow* current,
                            Search build = SEARCH_FAST);
