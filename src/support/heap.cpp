// The library's own heap: malloc and free, with a zero-byte request turned
// into a one-byte one so that an empty row is never mistaken for a failed
// allocation.
#include "support/heap.h"

#include <cstdlib>

void* heap_take(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void heap_release(void* block) { std::free(block); }
