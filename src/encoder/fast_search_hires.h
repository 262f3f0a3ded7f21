// The hires codes of a cell in the fast search kernel (fast_search_kernel.h):
// all eight worked out at once from one incoming carry, which a group of
// candidates shares, so that the group tries them once for all of its
// candidates.
#pragma once

#include <cstdint>
#include <cstring>

#include "colour/palette.h"
#include "encoder/dither.h"
#include "encoder/fast_search_state.h"
#include "encoder/fast_search_vectors.h"
#include "encoder/records.h"

namespace VICLINE_KERNEL_NAMESPACE {
namespace {

// The eight hires codes of a cell from one carry: lane c is cell colour c.
struct HiresResults {
    double error[kCellColours];
    std::int32_t carry[kChannels][kCellColours];
};

// All eight hires codes side by side, each pixel choosing between the
// background and its lane's cell colour, the background winning ties. The
// lanes go kHiresLanes at a time (fast_search_vectors.h); the channels are
// written out so that every vector stays in a register too. Every value is a whole number far below 2^53, so
// the double arithmetic is exact. A carry is the reading that a pixel's error
// adds to the next one's: the line's carry share times that error.
void evaluate_hires(const CellPixels& pixels, const std::int32_t* carry_in, int background, double carry_share,
                    const PaletteColumns& palette, HiresResults* results) {
    // Each pixel waits for the carry of the one before, so where the lanes
    // take two registers both halves go through the same loop: two
    // independent chains.
    constexpr int kHalves = kCellColours / kHiresLanes;
    const HiresLanes zero = {};
    const HiresDoubles none = {}, top = none + kLinearMax;
    const double back_r = palette.channel[0][background], back_g = palette.channel[1][background],
                 back_b = palette.channel[2][background];
    HiresDoubles cell_r[kHalves], cell_g[kHalves], cell_b[kHalves], total[kHalves];
    HiresLanes carry_r[kHalves], carry_g[kHalves], carry_b[kHalves];
    for (int half = 0; half < kHalves; ++half) {
        HiresLanes lanes_r, lanes_g, lanes_b;
        std::memcpy(&lanes_r, palette.channel[0] + kHiresLanes * half, sizeof lanes_r);
        std::memcpy(&lanes_g, palette.channel[1] + kHiresLanes * half, sizeof lanes_g);
        std::memcpy(&lanes_b, palette.channel[2] + kHiresLanes * half, sizeof lanes_b);
        to_doubles(lanes_r, cell_r[half]);
        to_doubles(lanes_g, cell_g[half]);
        to_doubles(lanes_b, cell_b[half]);
        carry_r[half] = zero + carry_in[0];
        carry_g[half] = zero + carry_in[1];
        carry_b[half] = zero + carry_in[2];
        total[half] = none;
    }
    for (int visit = 0; visit < kCellWidth; ++visit) {
        const std::int32_t* linear = pixels.linear[visit];
        const std::int32_t* reading = pixels.reading[visit];
#pragma GCC unroll 2
        for (int half = 0; half < kHalves; ++half) {
            // The adjusted value, clamped to 0..65535 as a double.
            HiresDoubles vr, vg, vb;
            to_doubles(linear[0] + ((reading[0] + carry_r[half]) >> kReadingShift), vr);
            to_doubles(linear[1] + ((reading[1] + carry_g[half]) >> kReadingShift), vg);
            to_doubles(linear[2] + ((reading[2] + carry_b[half]) >> kReadingShift), vb);
            clamp_vector(vr, none, top);
            clamp_vector(vg, none, top);
            clamp_vector(vb, none, top);
            const HiresDoubles br = vr - back_r, bg = vg - back_g, bb = vb - back_b;
            const HiresDoubles cr = vr - cell_r[half], cg = vg - cell_g[half], cb = vb - cell_b[half];
            const HiresDoubles to_background =
                kDistanceWeights[0] * (br * br) + kDistanceWeights[1] * (bg * bg) + kDistanceWeights[2] * (bb * bb);
            const HiresDoubles to_cell =
                kDistanceWeights[0] * (cr * cr) + kDistanceWeights[1] * (cg * cg) + kDistanceWeights[2] * (cb * cb);
            const HiresMasks take_cell = to_cell < to_background;
            total[half] += take_cell ? to_cell : to_background;
            to_lanes(carry_share * (take_cell ? cr : br), carry_r[half]);
            to_lanes(carry_share * (take_cell ? cg : bg), carry_g[half]);
            to_lanes(carry_share * (take_cell ? cb : bb), carry_b[half]);
        }
    }
    for (int half = 0; half < kHalves; ++half) {
        std::memcpy(results->error + kHiresLanes * half, &total[half], sizeof total[half]);
        std::memcpy(results->carry[0] + kHiresLanes * half, &carry_r[half], sizeof carry_r[half]);
        std::memcpy(results->carry[1] + kHiresLanes * half, &carry_g[half], sizeof carry_g[half]);
        std::memcpy(results->carry[2] + kHiresLanes * half, &carry_b[half], sizeof carry_b[half]);
    }
}

}  // namespace
}  // namespace VICLINE_KERNEL_NAMESPACE
