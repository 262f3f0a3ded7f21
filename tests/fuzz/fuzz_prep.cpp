// Fuzz target for the preparation of the converter's input: each input is a
// picture file held in memory, prepared with options taken from its last
// byte, so that every fit, gravity and tone path meets hostile bytes. The
// image library runs on one thread with a pixel limit that keeps one input
// small. The same body replays saved inputs without libFuzzer (replay.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "prep/prep.h"
#include "vips/vips_start.h"

namespace {

// Large enough for every path, small enough that an input stays fast.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 20;

PrepOptions options_from(std::uint8_t selector) {
    PrepOptions options = prep_default_options();
    options.max_pixels = kFuzzMaxPixels;
    options.fit = static_cast<Fit>(selector % 3);
    options.gravity = static_cast<Gravity>((selector / 3) % 9);
    options.aspect_width = 1 + (selector >> 6 & 1) * 2;  // 1 or 3
    options.tone.normalize = (selector & 0x80) != 0;
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = vips_start("fuzz_prep");
    if (!started) std::abort();
    static std::uint8_t out[kPreparedBytes];
    PrepReport report;
    const bool ok = prep_picture(data, size, options_from(size ? data[size - 1] : 0), out, &report);
    if (ok != (report.error == PREP_OK)) std::abort();
    return 0;
}
