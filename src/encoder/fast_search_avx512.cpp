// The search kernel built with AVX-512 (F, BW, DQ and VL); fast_search.cpp
// calls it only on a processor that has them and a system that saves their
// registers. Its one external symbol is line_choice, as in the AVX2 build
// (fast_search_avx2.cpp).
#include "encoder/fast_search_state.h"

#define VICLINE_KERNEL_NAMESPACE fast_search_avx512
#include "encoder/fast_search_kernel.h"

namespace fast_search_avx512 {
LineChoice line_choice(FastSearch* search, const std::int32_t* row, int line, const ErrorRow* current, int strength) {
    return search_line(search, row, line, current, strength);
}
}  // namespace fast_search_avx512
