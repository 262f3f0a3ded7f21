// The fast line colour search (placeholder until the shared search lands).
#pragma once

#include "encoder/records.h"
#include "image/image.h"

struct FastSearch {
    int unused;
};

// Gives the line colours that the literal search would choose for `line`.
LineColours fast_line_colours(FastSearch* search, RowTable linear, int line, const ErrorRow* current);
