// The library context: the caller's allocator as the library's heap, and the
// working storage of a conversion, kept from one encode to the next.
#pragma once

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
};

// Makes sure the conversion's storage is there; false when it cannot be had.
bool ctx_take_storage(vicline_ctx* ctx);
