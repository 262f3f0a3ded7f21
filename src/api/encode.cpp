// Conversion and decoding, memory to memory. The caller's buffers are lent to
// the encoder as row tables on the stack, so nothing is copied out.
#include <cstring>

#include "api/context.h"
#include "colour/palette.h"
#include "encoder/fast_search.h"
#include "encoder/picture.h"
#include "encoder/work_team.h"
#include "output/data_files.h"
#include "output/decode.h"

static_assert(VICLINE_PREVIEW_WIDTH == kPreviewWidth && VICLINE_CELLS * VICLINE_CELL_WIDTH == kPictureWidth);
// The header describes the data to programs that never see the encoder: each
// of its figures must be the encoder's own.
static_assert(VICLINE_CELLS == kCells && VICLINE_CELL_WIDTH == kCellWidth && VICLINE_CHANNELS == kChannels);
static_assert(VICLINE_SWATCHES == kSwatches && VICLINE_SWATCH_WIDTH == kSwatchWidth);
static_assert(VICLINE_BACKGROUNDS == kBackgrounds && VICLINE_BORDERS == kBorders &&
              VICLINE_AUXILIARIES == kAuxiliaries);
// The colour mask is one less than the flag, so for a single-bit flag it covers exactly the bits
// below it; a flag of 8 would give a mask of 7.
static_assert(VICLINE_CELL_CODES == kCellCodes && VICLINE_MULTICOLOUR == kMulticolourFlag &&
              VICLINE_CELL_COLOUR == kMulticolourFlag - 1);
// The low-bits mask follows from the shift in the same way: a shift of 4 would give (1 << 4) - 1 =
// 15.
static_assert(VICLINE_SCREEN_BORDER == kBorders - 1 && VICLINE_AUX_LOW_BITS == (1 << VICLINE_REGISTER_SHIFT) - 1);
static_assert(VICLINE_DITHER_FULL == kFullStrength);

namespace {

// Row addresses of a packed picture of kLines rows, and the null end slot.
struct LentRows {
    unsigned char* row[kLines + 1];
};

// The table points into `pixels`, which must hold row_bytes * kLines bytes and outlive it. The
// const_cast lets one function serve both the input and the preview, so keeping the input
// unwritten is up to the code that uses the table.
LentRows lend(const std::uint8_t* pixels, std::size_t row_bytes) {
    LentRows rows;
    for (std::uint32_t y = 0; y < kLines; ++y) rows.row[y] = const_cast<std::uint8_t*>(pixels) + row_bytes * y;
    rows.row[kLines] = nullptr;
    return rows;
}

// For a picture 88 pixels wide with 3 channels this is 264 bytes, with no padding between rows, so
// 400 rows take 105600 bytes.
constexpr std::size_t kInputRowBytes = std::size_t{kPictureWidth} * kChannels;
constexpr std::size_t kPreviewRowBytes = std::size_t{kPreviewWidth} * kChannels;

// Gives a pointer to the first colour's channel bytes; a null palette selects the default colours,
// for encoding and decoding alike.
const std::uint8_t (*colours_of(const vicline_palette* palette))[kChannels] {
    return palette ? palette->colour : kDefaultColours;
}

// Adapts the caller's callback to the encoder's Progress: `user` here is the options record, while
// the callback gets its own options->user. Its result goes back to the encoder unchanged. It calls
// options->progress unchecked, so it may be handed on only when that is set.
int tell_caller(void* user, int line) {
    const auto* options = static_cast<const vicline_encode_options*>(user);
    return options->progress(options->user, line);
}

// The conversion of both entry points, on a context the caller holds.
vicline_error encode_samples(vicline_ctx* ctx, const uint8_t* rgb, const vicline_encode_options* options,
                             uint8_t* preview, vicline_data* data) {
    // Arguments are checked before any storage is taken, so a bad call costs no allocation.
    if (!rgb || !preview || !data) return VICLINE_EINVAL;
    const int threads = options ? options->threads : 0;
    if (threads < 0) return VICLINE_EINVAL;
    const int reduction = options ? options->dither_reduction : 0;
    // This range keeps the strength passed below, kFullStrength - reduction, between 0 and
    // kFullStrength; null options mean a reduction of 0 and so full strength.
    if (reduction < 0 || reduction > kFullStrength) return VICLINE_EINVAL;
    if (!ctx_take_storage(ctx)) return VICLINE_ENOMEM;
    // Needs the search that ctx_take_storage has just ensured. A thread count of 0, also the value
    // for null options, asks for machine_threads().
    if (!fast_search_use_threads(ctx->search, threads == 0 ? machine_threads() : threads, ctx->heap))
        return VICLINE_ENOMEM;

    // The input rows are only read: picture_to_linear takes a picture record.
    LentRows input_rows = lend(rgb, kInputRowBytes);
    const Image input{kPictureWidth, kLines, PIXEL_RGB, input_rows.row};
    LentRows preview_rows = lend(preview, kPreviewRowBytes);
    Image out{kPreviewWidth, kLines, PIXEL_RGB, preview_rows.row};

    // Every table that follows from the colours is made here, for this encode.
    const Palette palette = make_palette(colours_of(options ? options->palette : nullptr));
    // Must come before encode_picture, which reads the picture from ctx->linear; the table is kept
    // between encodes and would otherwise hold the previous picture.
    picture_to_linear(&input, ctx->linear, palette);
    // Built even when `options` is null, but passed on only when `told` is true. The const_cast
    // merely fits the pointer to the user field; tell_caller reads it as const again.
    const Progress progress{tell_caller, const_cast<vicline_encode_options*>(options)};
    const bool told = options && options->progress;
    const PictureBuffers buffers{ctx->linear, ctx->records, &out, kFullStrength - reduction, &palette};
    // On cancellation the function returns before pack_data, so `data` is left as the caller had
    // it, while ctx keeps its storage for the next encode.
    if (!encode_picture(buffers, ctx->search, kLines, SEARCH_FAST, told ? &progress : nullptr))
        return VICLINE_ECANCELED;
    pack_data(ctx->records, data);
    return VICLINE_OK;
}

}  // namespace

extern "C" {

vicline_error vicline_encode_rgb(vicline_ctx* ctx, const uint8_t* rgb, const vicline_encode_options* options,
                                 uint8_t* preview, vicline_data* data) {
    // The null check has to precede CtxCall, whose constructor reads the context's busy flag. The
    // destructor clears the flag on every return after that, errors included, but only if this
    // call was the one that set it.
    if (!ctx) return VICLINE_EINVAL;
    const CtxCall call(ctx);
    if (!call.held) return VICLINE_EBUSY;
    return encode_samples(ctx, rgb, options, preview, data);
}

// Calls encode_samples rather than vicline_encode_rgb, which would find the context already held
// by this call and return VICLINE_EBUSY. Size is tested before kind, so a picture wrong in both
// gives VICLINE_EPICTURE_SIZE.
vicline_error vicline_encode(vicline_ctx* ctx, const vicline_picture* picture, const vicline_encode_options* options,
                             uint8_t* preview, vicline_data* data) {
    if (!ctx || !picture || !picture->pixels) return VICLINE_EINVAL;
    const CtxCall call(ctx);
    if (!call.held) return VICLINE_EBUSY;
    if (picture->width != kPictureWidth || picture->height != kLines) return VICLINE_EPICTURE_SIZE;
    if (picture->kind != VICLINE_RGB) return VICLINE_EPICTURE_KIND;
    return encode_samples(ctx, picture->pixels, options, preview, data);
}

vicline_error vicline_decode(const vicline_data* data, uint8_t* preview, vicline_decode_report* report) {
    return vicline_decode_palette(data, nullptr, preview, report);
}

// Takes no context, hence no busy check: the row table and the image record live on this call's
// stack. `report` may be null, and it is filled in only when decode_preview fails.
vicline_error vicline_decode_palette(const vicline_data* data, const vicline_palette* palette, uint8_t* preview,
                                     vicline_decode_report* report) {
    if (!data || !preview) return VICLINE_EINVAL;
    LentRows rows = lend(preview, kPreviewRowBytes);
    Image out{kPreviewWidth, kLines, PIXEL_RGB, rows.row};
    DecodeReport found{};
    if (decode_preview(EncodedData{data->bitmap, data->cells, data->aux, data->screen}, colours_of(palette), &out,
                       &found))
        return VICLINE_OK;
    // Stays VICLINE_EINVAL for the cases below that merely break, such as DECODE_BAD_PREVIEW.
    vicline_error error = VICLINE_EINVAL;
    switch (found.error) {
        case DECODE_CELL_CODE: error = VICLINE_ECELL_CODE; break;
        case DECODE_AUX_BYTE: error = VICLINE_EAUX_BYTE; break;
        case DECODE_SCREEN_BYTE: error = VICLINE_ESCREEN_BYTE; break;
        case DECODE_OK:
        case DECODE_BAD_PREVIEW: break;
    }
    if (report) *report = vicline_decode_report{error, found.offset, found.value};
    return error;
}

}  // extern "C"
