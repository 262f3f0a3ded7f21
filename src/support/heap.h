// The one door to the heap.
//
// Every block the library takes comes from a Heap: the caller's allocator,
// or the default one, which goes through heap_take and heap_release. Those
// two are linked from heap.cpp (malloc and free), or by a test from a
// replacement that fails the n-th request, so that every failure path can be
// reached.
#pragma once

#include <cstddef>

struct Heap {
    void* (*take)(void* user, std::size_t bytes);  // a request of 0 bytes is no failure
    void (*release)(void* user, void* block);      // never given null
    void* user;
};

// Gives a block of `bytes` bytes (a request of 0 bytes is no failure), or null.
void* heap_take(std::size_t bytes);

// Releases a block from heap_take; null is allowed and does nothing.
void heap_release(void* block);

// The heap over heap_take and heap_release.
const Heap& default_heap();

// A block from `heap`, or null.
inline void* heap_take(const Heap& heap, std::size_t bytes) { return heap.take(heap.user, bytes); }

// Gives a block back to the heap it came from; null does nothing.
inline void heap_release(const Heap& heap, void* block) {
    if (block) heap.release(heap.user, block);
}
