#include "photo/photo_job.h"

#include <iterator>
#include <mutex>

#include "common/messages.h"
#include "common/outputs.h"
#include "common/picture_file.h"
#include "support/heap.h"
#include "prep/prep_options.h"

namespace {

// The result at `step` (PHOTO_DONE for a photo taken the whole way), with
// nothing more to tell yet.
PhotoResult photo_result(PhotoStep step) {
    return PhotoResult{step, FileResult{}, PhotoRead{}, PrepReport{}, VICLINE_OK, OUTPUT_INPUT};
}

PhotoResult unwritten(PhotoOutput output, const FileResult& file) {
    PhotoResult result = photo_result(PHOTO_NOT_WRITTEN);
    result.output = output;
    result.file = file;
    return result;
}

// What each output holds, as its failure names it.
constexpr const char* kWhat[PHOTO_OUTPUTS] = {"the picture", "the preview", "the data", "the data",
                                              "the data",    "the data",    "the PNG"};

// Prepares under the shared budget: a picture the memory has no room for
// yet waits, holding no lock of the image library, until the others give
// enough back.
bool prepare(const FileBytes& bytes, const PrepOptions& options, std::uint8_t* pixels, PrepReport* report,
             ImageLibraryGuard* guard, SharedMemoryClaim* claim) {
    const PrepGate gate = claim_gate(claim);
    for (;;) {
        {
            const std::shared_lock<std::shared_mutex> shared(guard->lock);
            if (prep_picture_gated(bytes.data, bytes.size, options, pixels, report, &gate)) return true;
        }
        if (report->error != PREP_NO_ROOM_YET) break;
        claim_wait(claim, report->memory);
    }
    const std::unique_lock<std::shared_mutex> alone(guard->lock);
    return prep_picture_gated(bytes.data, bytes.size, options, pixels, report, &gate);
}

// Reads and prepares the photo into `pixels` (kPreparedBytes), its file and
// decoding within the shared budget.
PhotoResult prepare_photo(const char* photo, const PrepOptions& options, std::uint8_t* pixels,
                          ImageLibraryGuard* guard, SharedMemory* memory) {
    SharedMemoryClaim claim;
    FileBytes bytes;
    const PhotoRead read = read_photo_claimed(photo, memory, &claim, &bytes);
    PhotoResult result = photo_result(PHOTO_DONE);
    if (read.step != PHOTO_READ_DONE) {
        result = photo_result(PHOTO_UNREAD);
        result.read = read;
    } else if (!prepare(bytes, options, pixels, &result.prep, guard, &claim)) {
        result.step = PHOTO_REFUSED;
    }
    file_bytes_release(&bytes);
    claim_end(&claim);
    return result;
}

// Writes the preview and the data files.
PhotoResult write_conversion(const PhotoOutputs& outputs, const std::uint8_t* preview, const vicline_data& data) {
    FileResult written = write_ppm(outputs.names[OUTPUT_PREVIEW].c_str(), VICLINE_PREVIEW_WIDTH, VICLINE_HEIGHT, preview);
    if (written.step != FILE_DONE) return unwritten(OUTPUT_PREVIEW, written);
    const std::uint8_t* const blocks[] = {data.bitmap, data.cells, data.aux, data.screen};
    const std::size_t sizes[] = {sizeof data.bitmap, sizeof data.cells, sizeof data.aux, sizeof data.screen};
    for (int block = 0; block < static_cast<int>(std::size(blocks)); ++block) {
        const auto output = static_cast<PhotoOutput>(OUTPUT_BITMAP + block);
        written = write_whole_file(outputs.names[output].c_str(), blocks[block], sizes[block]);
        if (written.step != FILE_DONE) return unwritten(output, written);
    }
    return photo_result(PHOTO_DONE);
}

// Shows the data as vicline-view does, from what they decode to.
PhotoResult write_view(const PhotoOutputs& outputs, const vicline_data& data, const ViewOptions& options,
                       std::uint8_t* decoded, ImageLibraryGuard* guard) {
    const vicline_error decoding = vicline_decode_palette(&data, &options.palette, decoded, nullptr);
    if (decoding != VICLINE_OK) {
        PhotoResult result = photo_result(PHOTO_NOT_CONVERTED);
        result.error = decoding;
        return result;
    }
    PngBytes png;
    bool encoded;
    {
        const std::shared_lock<std::shared_mutex> shared(guard->lock);
        encoded = view_png(decoded, options, &png);
    }
    if (!encoded) return photo_result(PHOTO_NO_PNG);
    const FileResult written = write_whole_file(outputs.names[OUTPUT_VIEW].c_str(), png.data, png.size);
    png_bytes_release(&png);
    return written.step == FILE_DONE ? photo_result(PHOTO_DONE) : unwritten(OUTPUT_VIEW, written);
}

PhotoResult convert_prepared(const std::uint8_t* pixels, const PhotoOutputs& outputs, const PhotoSettings& settings,
                             vicline_ctx* ctx, const vicline_encode_options* progress, std::uint8_t* preview,
                             ImageLibraryGuard* guard) {
    const FileResult input = write_ppm(outputs.names[OUTPUT_INPUT].c_str(), VICLINE_WIDTH, VICLINE_HEIGHT, pixels);
    if (input.step != FILE_DONE) return unwritten(OUTPUT_INPUT, input);
    vicline_data data;
    // In the palette the view decodes to: --palette reaches both.
    vicline_encode_options options = progress ? *progress : vicline_encode_options{};
    options.palette = &settings.view.palette;
    const vicline_error encoded = vicline_encode_rgb(ctx, pixels, &options, preview, &data);
    if (encoded != VICLINE_OK) {
        PhotoResult result = photo_result(PHOTO_NOT_CONVERTED);
        result.error = encoded;
        return result;
    }
    const PhotoResult written = write_conversion(outputs, preview, data);
    if (written.step != PHOTO_DONE) return written;
    // The preview is written; its buffer takes the decoded picture.
    return write_view(outputs, data, settings.view, preview, guard);
}

}  // namespace

PhotoResult convert_photo(const char* photo, const PhotoOutputs& outputs, const PhotoSettings& settings,
                          vicline_ctx* ctx, const vicline_encode_options* progress, ImageLibraryGuard* guard,
                          SharedMemory* memory) {
    auto* pixels = static_cast<std::uint8_t*>(heap_take(kPreparedBytes));
    auto* preview = static_cast<std::uint8_t*>(heap_take(VICLINE_PREVIEW_BYTES));
    PhotoResult result = photo_result(PHOTO_OUT_OF_MEMORY);
    if (pixels && preview && ctx) {
        result = prepare_photo(photo, settings.prep, pixels, guard, memory);
        if (result.step == PHOTO_DONE) result = convert_prepared(pixels, outputs, settings, ctx, progress, preview, guard);
    }
    heap_release(preview);
    heap_release(pixels);
    return result;
}

void report_photo_failure(const char* program, const char* photo, const PhotoOutputs& outputs,
                          const PhotoSettings& settings, const PhotoResult& result) {
    switch (result.step) {
        case PHOTO_DONE: break;
        case PHOTO_UNREAD: report_photo_unread(program, photo, result.read, settings.prep); break;
        case PHOTO_REFUSED: report_prep_refusal(program, photo, result.prep, settings.prep); break;
        case PHOTO_OUT_OF_MEMORY: report(program, "%s: out of memory for the picture", photo); break;
        case PHOTO_NOT_CONVERTED:
            report(program, "%s: cannot convert: %s", photo, vicline_strerror(result.error));
            break;
        case PHOTO_NOT_WRITTEN:
            output_status(program, outputs.names[result.output].c_str(), kWhat[result.output], result.file);
            break;
        case PHOTO_NO_PNG: report(program, "%s: cannot encode the PNG", outputs.names[OUTPUT_VIEW].c_str()); break;
    }
}
