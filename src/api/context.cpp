// Contexts, errors and the version.
#include "api/context.h"

#include <new>

#include "vicline_version.h"

namespace {

// The allocator's contract asks for no block of 0 bytes.
void* take_from_allocator(void* user, std::size_t bytes) {
    const auto* allocator = static_cast<const vicline_allocator*>(user);
    return allocator->take(allocator->user, bytes == 0 ? 1 : bytes);
}

void release_to_allocator(void* user, void* block) {
    const auto* allocator = static_cast<const vicline_allocator*>(user);
    allocator->release(allocator->user, block);
}

// Runs both on a finished context and after a failed ctx_take_storage, so some of the three
// pointers handed on may still be null. Setting them to null afterwards lets a later
// ctx_take_storage start afresh.
void release_storage(vicline_ctx* ctx) {
    fast_search_destroy(ctx->search, ctx->heap);
    rows_destroy(ctx->linear, ctx->heap);
    heap_release(ctx->heap, ctx->records);
    ctx->search = nullptr;
    ctx->linear = nullptr;
    ctx->records = nullptr;
}

}  // namespace

bool ctx_take_storage(vicline_ctx* ctx) {
    // `search` stands for all three: a failed attempt below releases whatever was obtained and
    // nulls every pointer, so a non-null `search` means that `linear` and `records` are there too.
    if (ctx->search) return true;
    ctx->search = fast_search_create(ctx->heap);
    ctx->linear = linear_image_create(ctx->heap);
    ctx->records = static_cast<LineRecord*>(heap_take(ctx->heap, kRecordTableBytes));
    if (ctx->search && ctx->linear && ctx->records) return true;
    release_storage(ctx);
    return false;
}

extern "C" {

vicline_ctx* vicline_ctx_new(const vicline_allocator* allocator) {
    if (allocator && (!allocator->take || !allocator->release)) return nullptr;
    const Heap& first = default_heap();
    // Calls the caller's allocator directly, because the Heap that wraps it needs a context to
    // point into.
    void* block = allocator ? allocator->take(allocator->user, sizeof(vicline_ctx))
                            : heap_take(first, sizeof(vicline_ctx));
    if (!block) return nullptr;
    auto* ctx = new (block) vicline_ctx{};
    if (allocator) {
        ctx->allocator = *allocator;
        // The heap's user pointer is the copy inside the context, not the caller's struct, so the
        // context must stay at this address for its whole life.
        ctx->heap = Heap{take_from_allocator, release_to_allocator, &ctx->allocator};
    } else {
        ctx->heap = first;
    }
    return ctx;
}

void vicline_ctx_free(vicline_ctx* ctx) {
    if (!ctx) return;
    release_storage(ctx);
    // Both copies must be made before the destructor runs: the functions that give the block back
    // are themselves stored in that block.
    const Heap heap = ctx->heap;
    const vicline_allocator allocator = ctx->allocator;
    ctx->~vicline_ctx();
    // The heap over the caller's allocator points into the context itself.
    if (heap.user == &ctx->allocator)
        allocator.release(allocator.user, ctx);
    else
        heap_release(heap, ctx);
}

const char* vicline_version(void) { return VICLINE_VERSION_STRING; }

}  // extern "C"
