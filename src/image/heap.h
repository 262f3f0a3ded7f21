// The one door to the heap.
//
// Every block the program takes goes through these two functions, so that a
// test can link a replacement that fails the n-th request and so reach every
// failure path. The program itself links heap.cpp, a thin layer over malloc.
#pragma once

#include <cstddef>

// Gives a block of `bytes` bytes (a request of 0 bytes is no failure), or null.
void* heap_alloc(std::size_t bytes);

// Releases a block from heap_alloc; null is allowed and does nothing.
void heap_release(void* block);
