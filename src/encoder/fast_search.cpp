#include "encoder/fast_search.h"
#include "encoder/line.h"
LineColours fast_line_colours(FastSearch*, RowTable, int, const ErrorRow*) { return {0, 0, 0}; }
