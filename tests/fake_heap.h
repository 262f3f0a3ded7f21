// A heap for tests: counts requests, fails the n-th on demand, and tracks
// what is still held, so that every failure path can be reached and shown to
// release exactly what it took.
#pragma once

#include <cstddef>

// Makes the n-th request from now (1 = the next one) fail; 0 fails none.
void fake_heap_fail_at(long n);

// Requests made since the last fake_heap_reset.
long fake_heap_requests();

// Blocks taken and not yet released.
long fake_heap_live_blocks();

// Forgets the counts and any pending failure (live blocks are kept).
void fake_heap_reset();

// The size asked for in request number `n` (1-based, since the last reset;
// only the first 4096 are kept), or 0 for one not made.
std::size_t fake_heap_request_size(long n);

// The order in which blocks were released since the last reset, as request
// numbers (0 for a block taken before the reset); at most 4096 are kept.
long fake_heap_released_count();
long fake_heap_released(long index);
