// The library context: the caller's allocator as the library's heap, and the
// working storage of a conversion, kept from one encode to the next.
#pragma once

#include <atomic>

#include "encoder/fast_search.h"
#include "encoder/records.h"
#include "support/heap.h"
#include "support/image.h"
#include "vicline.h"

struct vicline_ctx {
    vicline_allocator allocator;  // the caller's, or malloc's through the default heap
    Heap heap;                    // over `allocator`
    // Taken at the first encode, all or none.
    FastSearch* search;
    RowTable linear;
    LineRecord* records;
    // Whether a call is under way on the context: a second one, from the
    // progress callback or from another thread, is refused rather than let
    // loose on storage the first is using.
    std::atomic<bool> busy;
};

// Holds a context for one call of the public face, if no other call holds
// it; the library's own calls within that call do not take it again.
struct CtxCall {
    vicline_ctx* ctx;
    bool held;
    explicit CtxCall(vicline_ctx* taken) : ctx(taken), held(!taken->busy.exchange(true, std::memory_order_acquire)) {}
    ~CtxCall() {
        if (held) ctx->busy.store(false, std::memory_order_release);
    }
    CtxCall(const CtxCall&) = delete;
    CtxCall& operator=(const CtxCall&) = delete;
};

// Makes sure the conversion's storage is there; false when it cannot be had.
bool ctx_take_storage(vicline_ctx* ctx);
