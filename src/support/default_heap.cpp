// The default heap, over whichever heap_take and heap_release are linked.
#include "support/heap.h"

namespace {

void* take(void*, std::size_t bytes) { return heap_take(bytes); }
void release(void*, void* block) { heap_release(block); }

constexpr Heap kDefaultHeap = {take, release, nullptr};

}  // namespace

const Heap& default_heap() { return kDefaultHeap; }
