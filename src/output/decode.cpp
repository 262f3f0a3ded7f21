// Rebuilds the preview from the data files: the reading side of the layout
// that write_encoded_files produces, kept apart from the encoder so that it
// cannot borrow the encoder's mistakes.
#include "output/decode.h"

#include <cstring>


namespace {

constexpr std::uint8_t kScreenFixedBit = 0x08;  // always set in a screen-register byte
constexpr std::uint8_t kAuxLowBits = 0x0F;      // always clear in an aux-register byte
constexpr std::uint8_t kBlack[kChannels] = {0, 0, 0};

// Candidate numbers by multicolour pair value: the pair stores the candidate
// with its two bits exchanged, so 01 is the border and 10 the cell colour.
constexpr int kCandidateOfPair[4] = {0, 2, 1, 3};

bool fail(DecodeReport* report, DecodeError error, std::size_t offset, std::uint8_t value) {
    if (report) *report = DecodeReport{error, offset, value};
    return false;
}

void paint(unsigned char* row, std::uint32_t column, const std::uint8_t* colour) {
    std::memcpy(row + kChannels * column, colour, kChannels);
}

}  // namespace

bool decode_preview(const EncodedData& data, const std::uint8_t (*srgb)[kChannels], Image* preview,
                    DecodeReport* report) {
    if (!preview || preview->width != kPreviewWidth || preview->height != kLines || preview->kind != PIXEL_RGB)
        return fail(report, DECODE_BAD_PREVIEW, 0, 0);
    for (std::size_t i = 0; i < kCellFileBytes; ++i)
        if (data.cells[i] >= kCellCodes) return fail(report, DECODE_CELL_CODE, i, data.cells[i]);
    for (std::size_t y = 0; y < kAuxFileBytes; ++y)
        if (data.aux[y] & kAuxLowBits) return fail(report, DECODE_AUX_BYTE, y, data.aux[y]);
    for (std::size_t y = 0; y < kScreenFileBytes; ++y)
        if (!(data.screen[y] & kScreenFixedBit)) return fail(report, DECODE_SCREEN_BYTE, y, data.screen[y]);

    for (std::uint32_t y = 0; y < kLines; ++y) {
        const int background = data.screen[y] >> 4;
        const int border = data.screen[y] & 7;
        const int auxiliary = data.aux[y] >> 4;
        unsigned char* row = preview->rows[y];
        for (int k = 0; k < kCells; ++k) {
            const std::uint8_t code = data.cells[kCells * y + k];
            const std::uint8_t bits = data.bitmap[kCells * y + k];
            const int candidates[4] = {background, code & (kMulticolourFlag - 1), border, auxiliary};
            const std::uint32_t x = static_cast<std::uint32_t>(kCellWidth * k);
            for (int i = 0; i < kCellWidth; ++i) {
                int candidate;
                if (code & kMulticolourFlag)
                    candidate = kCandidateOfPair[bits >> (kCellWidth - 2 - (i & ~1)) & 3];
                else
                    candidate = bits >> (kCellWidth - 1 - i) & 1;
                paint(row, x + static_cast<std::uint32_t>(i), srgb[candidates[candidate]]);
            }
        }
        const std::uint8_t* swatches[kSwatches] = {kBlack, srgb[background], srgb[border], srgb[auxiliary]};
        for (int s = 0; s < kSwatches; ++s)
            for (int i = 0; i < kSwatchWidth; ++i)
                paint(row, kPictureWidth + static_cast<std::uint32_t>(s * kSwatchWidth + i), swatches[s]);
    }
    return true;
}
