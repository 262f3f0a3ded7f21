// The fast line colour search: picks, once per line, the build of the search
// kernel that suits the processor.
#include "encoder/fast_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "colour/palette.h"
#include "encoder/cell.h"
#include "encoder/line.h"

namespace fast_search_baseline {
#include "encoder/fast_search_kernel.h"
}  // namespace fast_search_baseline

#if defined(VICLINE_AVX2_KERNEL)
namespace fast_search_avx2 {
LineColours line_colours(FastSearch* search, RowTable linear, int line, const ErrorRow* current);
}  // namespace fast_search_avx2
#endif

LineColours fast_line_colours(FastSearch* search, RowTable linear, int line, const ErrorRow* current,
                              KernelBuild build) {
#if defined(VICLINE_AVX2_KERNEL)
    if (build == KERNEL_WIDEST && __builtin_cpu_supports("avx2"))
        return fast_search_avx2::line_colours(search, linear, line, current);
#endif
    return fast_search_baseline::line_colours(search, linear, line, current);
}
