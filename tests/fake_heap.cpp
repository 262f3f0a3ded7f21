// The counting, failing heap that the tests link instead of the real one.
// Tests that encode on several threads at once take and release blocks at
// once too, so every step holds one lock.
#include "fake_heap.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "support/heap.h"

namespace {

// Wraps malloc and free in bookkeeping that all threads share. heap_take numbers each request,
// notes its size and maps the block to its number; heap_release looks that number up, logs it and
// drops the entry. The lock is not recursive, so code holding it must not call another function
// here that takes it.
constexpr long kKept = 4096;

long fail_at = 0;
long requests = 0;
long live = 0;
// Indexed by request number from 1, so slot 0 stays unused and kKept is the last index.
std::size_t sizes[kKept + 1];
long released[kKept];
long released_count = 0;
// Built on first use, so a heap_take during another source file's static initialisation finds it
// ready.
std::map<void*, long>& numbers() {
    static std::map<void*, long> table;
    return table;
}
std::mutex& heap_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void fake_heap_fail_at(long n) {
    const std::lock_guard<std::mutex> hold(heap_lock());
    // Makes n absolute: after 5 requests, n = 1 stores 6.
    fail_at = n == 0 ? 0 : requests + n;
}
long fake_heap_requests() {
    const std::lock_guard<std::mutex> hold(heap_lock());
    return requests;
}
long fake_heap_live_blocks() {
    const std::lock_guard<std::mutex> hold(heap_lock());
    return live;
}
void fake_heap_reset() {
    const std::lock_guard<std::mutex> hold(heap_lock());
    requests = 0;
    fail_at = 0;
    released_count = 0;
    // The entries stay so that a later release still lowers live.
    for (auto& entry : numbers()) entry.second = 0;
}
std::size_t fake_heap_request_size(long n) {
    const std::lock_guard<std::mutex> hold(heap_lock());
    return n >= 1 && n <= requests && n <= kKept ? sizes[n] : 0;
}
long fake_heap_released_count() {
    const std::lock_guard<std::mutex> hold(heap_lock());
    return released_count;
}
long fake_heap_released(long index) {
    const std::lock_guard<std::mutex> hold(heap_lock());
    return index >= 0 && index < released_count ? released[index] : -1;
}

void* heap_take(std::size_t bytes) {
    const std::lock_guard<std::mutex> hold(heap_lock());
    ++requests;
    if (requests <= kKept) sizes[requests] = bytes;
    // The failing request is already counted and sized; equality lets later ones through.
    if (requests == fail_at) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block) {
        ++live;
        numbers()[block] = requests;
    }
    return block;
}

void heap_release(void* block) {
    if (!block) return;
    const std::lock_guard<std::mutex> hold(heap_lock());
    auto& table = numbers();
    auto found = table.find(block);
    if (found != table.end()) {
        if (released_count < kKept) released[released_count++] = found->second;
        table.erase(found);
        --live;
    }
    std::free(block);
}
