// The search kernel built with AVX2; fast_search.cpp calls it only on a
// processor that has it. Its one external symbol is line_choice: the kernel
// and everything it calls have internal linkage (fast_search_kernel.h).
#include "encoder/fast_search_state.h"

#define VICLINE_KERNEL_NAMESPACE fast_search_avx2
#include "encoder/fast_search_kernel.h"

namespace fast_search_avx2 {
LineChoice line_choice(FastSearch* search, const std::int32_t* row, int line, const ErrorRow* current, int strength) {
    return search_line(search, row, line, current, strength);
}
}  // namespace fast_search_avx2
