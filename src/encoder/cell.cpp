// The cell dithering kernel, as a straight reading of the algorithm in cell.h.
// This is the reference that any faster search must agree with bit for bit.
#include "encoder/cell.h"

#include <cstring>

#include "colour/palette.h"
#include "encoder/dither.h"
#include "encoder/scan.h"

namespace {

// Index i + 1 of a window stands for cell pixel i, so the neighbours on both sides, i = -1 and i =
// 8, have entries and diffusion at the cell's edges needs no bounds test.
constexpr int kWindow = kCellWidth + 2;          // columns x - 1 .. x + 8
// The weights sum to 1000 and a channel difference is below 2^16, so the first candidate tried is
// below this bound and the search ends with a real choice.
constexpr double kPixelBound = 4294967296000.0;  // 1000 * 2^32: above any pixel distance
constexpr double kPairBound = 8589934592000.0;   // 1000 * 2^33: above any pair distance

using Window = std::int32_t[kWindow][kChannels];

// The weighted squared distance of a colour difference.
double colour_distance(std::int32_t dr, std::int32_t dg, std::int32_t db) {
    // The cast comes before the product because 65535 * 65535 does not fit in 32 bits. The sums
    // stay far below 2^53, so doubles hold them exactly and comparing two totals involves no
    // rounding.
    return kDistanceWeights[0] * (static_cast<double>(dr) * dr) + kDistanceWeights[1] * (static_cast<double>(dg) * dg) +
           kDistanceWeights[2] * (static_cast<double>(db) * db);
}

// The candidates of a cell: their numbers, in the order that wins ties, and
// the palette they are drawn from.
struct Candidates {
    // A hires cell tries only the first two; a multicolour cell tries all four.
    int colour[4];
    const Palette* palette;
};

void paint(Image* preview, int line, int column, const Candidates& candidates, int k) {
    std::memcpy(preview->rows[line] + kChannels * column, candidates.palette->srgb[candidates.colour[k]], kChannels);
}

// `cur` and `nxt` are passed as pointers, so the error spread here lands in the caller's copies.
// Pixels must be visited in scan order, since each one reads what the previous one added to `cur`.
double encode_hires(Image* preview, int line, const std::int32_t* pixels, int x, int direction, int strength,
                    Window cur, Window nxt, const Candidates& candidates, std::uint8_t* bitmap) {
    double total = 0.0;
    for (int step = 0; step < kCellWidth; ++step) {
        const int i = pixel_at_visit(direction, step);
        std::int32_t v[kChannels];
        for (std::uint32_t c = 0; c < kChannels; ++c)
            v[c] = adjusted_value(pixels[kChannels * i + c], cur[i + 1][c], strength);
        double best = kPixelBound;
        int chosen = 0;
        for (int k = 0; k < 2; ++k) {
            const std::int32_t* p = candidates.palette->linear[candidates.colour[k]];
            const double d = colour_distance(v[0] - p[0], v[1] - p[1], v[2] - p[2]);
            // The strict comparison leaves a tie with the earlier candidate.
            if (d < best) {
                best = d;
                chosen = k;
            }
        }
        total += best;
        *bitmap = static_cast<std::uint8_t>(*bitmap | chosen << (kCellWidth - 1 - i));
        paint(preview, line, x + i, candidates, chosen);
        const std::int32_t* p = candidates.palette->linear[candidates.colour[chosen]];
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            // The error is taken from the clamped value, so it stays within one full range of
            // linear light however large the entry was.
            const std::int32_t e = v[c] - p[c];
            // Shares are stored undivided: an error of 16 adds 112 ahead, which at full strength
            // is read back as (16 * 112 + 128) >> 8 = 7 steps.
            cur[i + 1 + direction][c] += kShareAhead * e;
            nxt[i + 1 + direction][c] += kShareBelowAhead * e;
            nxt[i + 1][c] += kShareBelow * e;
            nxt[i + 1 - direction][c] += kShareBelowBehind * e;
        }
    }
    return total;
}

// The second pixel of a pair as it would be if the first took a colour whose
// error is d1: it sees the first pixel's share.
std::int32_t second_value(std::int32_t linear, std::int32_t entry, std::int32_t d1, int strength) {
    return adjusted_value(linear, entry + kShareAhead * d1, strength);
}

// Both pixels of a pair take the same colour, so a candidate is judged by the summed distance of
// the two, the second seeing the error that this candidate leaves on the first.
double encode_multicolour(Image* preview, int line, const std::int32_t* pixels, int x, int direction, int strength,
                          Window cur, Window nxt, const Candidates& candidates, std::uint8_t* bitmap) {
    double total = 0.0;
    for (int pair = 0; pair < kPairs; ++pair) {
        const int i = pixel_at_visit(direction, 2 * pair);
        // In a right-to-left scan the first pixel visited is the right one of the pair, so j is
        // then below i.
        const int j = i + direction;
        std::int32_t v1[kChannels], e2[kChannels], l2[kChannels];
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            v1[c] = adjusted_value(pixels[kChannels * i + c], cur[i + 1][c], strength);
            e2[c] = cur[j + 1][c];
            l2[c] = pixels[kChannels * j + c];
        }
        double best = kPairBound;
        int chosen = 0;
        for (int k = 0; k < 4; ++k) {
            const std::int32_t* p = candidates.palette->linear[candidates.colour[k]];
            std::int32_t d1[kChannels], d2[kChannels];
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                d1[c] = v1[c] - p[c];
                // The first pixel's share is added on the fly and not written to `cur`, so each
                // candidate starts from the same entry.
                d2[c] = second_value(l2[c], e2[c], d1[c], strength) - p[c];
            }
            const double d = colour_distance(d1[0], d1[1], d1[2]) + colour_distance(d2[0], d2[1], d2[2]);
            if (d < best) {
                best = d;
                chosen = k;
            }
        }
        total += best;
        // Candidate 1 becomes binary 10 and candidate 2 becomes 01, while 0 and 3 stay. The shift
        // then uses the pair's left column, i & ~1, in either direction: candidate 1 in columns 2
        // and 3 is shifted by 4 and sets bit 5.
        const int pair_value = (chosen & 1) << 1 | chosen >> 1;
        *bitmap = static_cast<std::uint8_t>(*bitmap | pair_value << (kCellWidth - 2 - (i & ~1)));
        paint(preview, line, x + i, candidates, chosen);
        paint(preview, line, x + j, candidates, chosen);
        const std::int32_t* p = candidates.palette->linear[candidates.colour[chosen]];
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            const std::int32_t first = v1[c] - p[c];
            const std::int32_t second = second_value(l2[c], e2[c], first, strength) - p[c];
            cur[j + 1 + direction][c] += kShareAhead * second;
            nxt[j + 1 + direction][c] += kShareBelowAhead * second;
            // The pixels below the pair each collect from both errors: below j is ahead of the
            // first and under the second, below i is under the first and behind the second.
            nxt[j + 1][c] += kShareBelowAhead * first + kShareBelow * second;
            nxt[i + 1][c] += kShareBelow * first + kShareBelowBehind * second;
            nxt[i + 1 - direction][c] += kShareBelowBehind * first;
        }
    }
    return total;
}

}  // namespace

// Works on copies of the error rows, so repeated trials of a cell start from the same errors. The
// bitmap byte and preview are overwritten by every call, trial or commit, so the last call for a
// cell decides what they hold.
double encode_cell(const PictureBuffers& picture, const LineRows& rows, int x, int direction, EncodeMode mode,
                   LineColours colours, int cell_code) {
    const int line = rows.line;
    Image* preview = picture.preview;
    Window cur, nxt;
    // Entry x of an error row belongs to column x - 1, so ten entries from there cover the cell
    // and one column on each side.
    std::memcpy(cur, rows.current->entry[x], sizeof cur);
    std::memcpy(nxt, rows.next->entry[x], sizeof nxt);
    // The mask drops the multicolour flag: code 13 is a multicolour cell of colour 5.
    const Candidates candidates{
        {colours.background, cell_code & (kMulticolourFlag - 1), colours.border, colours.auxiliary}, picture.palette};
    const std::int32_t* pixels = linear_row(picture.linear, static_cast<std::uint32_t>(line)) + kChannels * x;
    std::uint8_t bitmap = 0;
    const double total =
        (cell_code & kMulticolourFlag)
            ? encode_multicolour(preview, line, pixels, x, direction, picture.strength, cur, nxt, candidates, &bitmap)
            : encode_hires(preview, line, pixels, x, direction, picture.strength, cur, nxt, candidates, &bitmap);
    picture.records[line].bitmap[x / kCellWidth] = bitmap;
    // Copying back replaces the entries, which is right because the copies began with the old
    // contents. Adjacent windows share two columns, so a neighbouring cell must be encoded after
    // this commit to see its error.
    if (mode == ENCODE_COMMIT) {
        std::memcpy(rows.current->entry[x], cur, sizeof cur);
        std::memcpy(rows.next->entry[x], nxt, sizeof nxt);
    }
    return total;
}
