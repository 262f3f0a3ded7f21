// The picture loop: lines are encoded top to bottom, each line's colours
// chosen by one of the line colour searches, and the error that a committed
// line diffuses below becomes the next line's incoming error.
#pragma once

#include <cstdint>
#include <cstdio>

#include "encoder/fast_search.h"
#include "encoder/records.h"

// Encodes lines 0 .. line_count - 1 (at most kLines) of `picture`, printing
// "Line %d ...\n" on `progress` (the standard error stream unless given; null
// for none) before each, and fills every record and every preview row.
// `search` is the fast search's storage, which SEARCH_LITERAL does not need
// (it may then be null). Cannot fail.
void encode_picture(const PictureBuffers& picture, FastSearch* search, std::uint32_t line_count,
                    Search choice = SEARCH_FAST, std::FILE* progress = stderr);
