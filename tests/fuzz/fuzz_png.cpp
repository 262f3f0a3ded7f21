// Fuzz target for the PNG that vicline-view writes: each input is one byte
// of options followed by the 120 x 400 preview's samples (repeated to fill
// it, zeros for an input of the byte alone), so that any pixels at all, not
// only the palette's, are written and must read back as the picture
// repeated to the options' shape. The same body replays saved inputs
// without libFuzzer (replay.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vips/vips_start.h"
#include "view_check.h"
#include "vicline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = vips_start("fuzz_png");
    if (!started) std::abort();
    if (size == 0) return 0;
    static std::uint8_t preview[VICLINE_PREVIEW_BYTES];
    for (std::size_t i = 0; i < VICLINE_PREVIEW_BYTES; ++i) preview[i] = size > 1 ? data[1 + i % (size - 1)] : 0;
    check_view_png(preview, fuzz_view_options(data[0]));
    return 0;
}
