// The picture loop: lines are encoded top to bottom, each line's colours
// chosen by one of the line colour searches, and the error that a committed
// line diffuses below becomes the next line's incoming error.
#pragma once

#include <cstdint>

#include "encoder/fast_search.h"
#include "encoder/records.h"

// Told of each line before it is encoded; `tell` gives anything but 0 to stop
// the encode there.
struct Progress {
    int (*tell)(void* user, int line);
    void* user;
};

// Encodes lines 0 .. line_count - 1 (at most kLines) of `picture`, telling
// `progress` (null for no one) before each, and fills every record and every
// preview row, in the colours of picture.palette. `search` is the fast
// search's storage, which SEARCH_LITERAL does not need (it may then be null).
// Gives false when the progress stopped it, leaving the lines from there on
// unwritten.
bool encode_picture(const PictureBuffers& picture, FastSearch* search, std::uint32_t line_count,
                    Search choice = SEARCH_FAST, const Progress* progress = nullptr);
