// The search kernel built with AVX2; fast_search.cpp calls it only on a
// processor that has it.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "colour/palette.h"
#include "encoder/cell.h"
#include "encoder/fast_search.h"
#include "encoder/line.h"

namespace fast_search_avx2 {
#include "encoder/fast_search_kernel.h"
}  // namespace fast_search_avx2
