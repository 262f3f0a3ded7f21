/*
 * Takes one photo from its file to a full set of written outputs, and words what went wrong when
 * it does not get there. convert_photo owns the two picture buffers and runs two stages:
 * prepare_photo fills `pixels` within the shared memory budget, then convert_prepared encodes
 * them, makes the preview and PNG bytes and hands the set to write_set. Nothing is written until
 * the bytes of every output exist, so a failure before write_set leaves the folder as it was. Each
 * stage returns a PhotoResult whose step tells which of its other fields mean something, and the
 * two report functions turn that into lines.
 */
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
    // The initialisers go by position and must follow the field order of PhotoResult; OUTPUT_INPUT
    // is only a filler until a failed write sets the output.
    return PhotoResult{step, FileResult{}, PhotoRead{}, PrepReport{}, VICLINE_OK, OUTPUT_INPUT, 0};
}

// Starts from an empty result, so replaced_links comes back as 0 and write_set has to carry its
// bits over.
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
            // The braces end this lock before claim_wait. A worker in its last attempt below keeps
            // its claim until prepare returns, so sleeping here with the shared lock could keep
            // that worker from the lone lock while this one waits for its memory.
            const std::shared_lock<std::shared_mutex> shared(guard->lock);
            if (prep_picture_gated(bytes.data, bytes.size, options, pixels, report, &gate)) return true;
        }
        if (report->error != PREP_NO_ROOM_YET) break;
        claim_wait(claim, report->memory);
    }
    // Reached for any refusal but a lack of room. This attempt fills the report again and its
    // answer is the one that counts: a photo that passes this time goes on as prepared.
    const std::unique_lock<std::shared_mutex> alone(guard->lock);
    return prep_picture_gated(bytes.data, bytes.size, options, pixels, report, &gate);
}

// Reads and prepares the photo into `pixels` (kPreparedBytes), its file and
// decoding within the shared budget.
PhotoResult prepare_photo(const char* photo, const PrepOptions& options, std::uint8_t* pixels, ImageLibraryGuard* guard,
                          SharedMemory* memory) {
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
    // The file's memory is freed before its claim ends, so that the budget does not offer room
    // still in use. Both calls run after a failed read too, and before the conversion starts, so
    // no other worker waits for this photo's encoding to get its share.
    file_bytes_release(&bytes);
    claim_end(&claim);
    return result;
}

// The bytes of each output, in the order of PhotoOutput: the two pictures
// and the PNG from the heap, the data files lent from the conversion.
struct OutputBytes {
    FileBytes input, preview;
    PngBytes png;
    // Borrowed: these point at the buffers above and into the local vicline_data of
    // convert_prepared, so they are good only until that function releases the set.
    const void* data[PHOTO_OUTPUTS];
    std::size_t sizes[PHOTO_OUTPUTS];
};

// Also works on a half-filled set, since convert_prepared starts from a zeroed OutputBytes.
void output_bytes_release(OutputBytes* bytes) {
    file_bytes_release(&bytes->input);
    file_bytes_release(&bytes->preview);
    if (bytes->png.data) png_bytes_release(&bytes->png);
}

// Writes every output, holding the folder's lock.
PhotoResult write_set(const PhotoOutputs& outputs, const OutputBytes& bytes) {
    PhotoResult result = photo_result(PHOTO_DONE);
    const int lock = folder_lock(outputs.folder.c_str());
    for (int output = 0; output < PHOTO_OUTPUTS; ++output) {
        bool replaced = false;
        const FileResult written = write_whole_file(outputs.names[output].c_str(), bytes.data[output],
                                                    bytes.sizes[output], LINKS_REPLACED, &replaced);
        // Noted before the step is checked, so that a replaced link counts whatever the write then
        // reports. Links at outputs 0 and 2 give 1 + 4 = 5.
        if (replaced) result.replaced_links |= 1u << output;
        if (written.step != FILE_DONE) {
            // The bits are kept across unwritten, which clears them. If output 3 fails, outputs 0
            // to 2 stay written and 4 to 6 are not tried, yet the links replaced so far can still
            // be reported.
            const unsigned replaced_links = result.replaced_links;
            result = unwritten(static_cast<PhotoOutput>(output), written);
            result.replaced_links = replaced_links;
            break;
        }
    }
    folder_unlock(lock);
    return result;
}

PhotoResult convert_prepared(const std::uint8_t* pixels, const PhotoOutputs& outputs, const PhotoSettings& settings,
                             vicline_ctx* ctx, const vicline_encode_options* progress, std::uint8_t* preview,
                             ImageLibraryGuard* guard) {
    OutputBytes bytes{};
    if (!ppm_bytes(VICLINE_WIDTH, VICLINE_HEIGHT, pixels, &bytes.input)) return photo_result(PHOTO_OUT_OF_MEMORY);
    vicline_data data;
    PhotoResult result = photo_result(PHOTO_DONE);
    // In the palette the view decodes to: --palette reaches both.
    vicline_encode_options options = progress ? *progress : vicline_encode_options{};
    // `options` is a copy, so the caller's own options stay as they were; a null `progress` starts
    // from zeroed ones.
    options.palette = &settings.view.palette;
    const vicline_error encoded = vicline_encode_rgb(ctx, pixels, &options, preview, &data);
    // The preview's bytes are made; its buffer then takes the picture the
    // data decode to, which the PNG shows, as vicline-view shows it.
    const vicline_error decoded = encoded != VICLINE_OK ? encoded
                                  : !ppm_bytes(VICLINE_PREVIEW_WIDTH, VICLINE_HEIGHT, preview, &bytes.preview)
                                      ? VICLINE_ENOMEM
                                      : vicline_decode_palette(&data, &settings.view.palette, preview, nullptr);
    // VICLINE_ENOMEM after a good encode comes from the preview's bytes or the decoding and counts
    // as out of memory. The same code from the encoder itself falls to the next branch, a failed
    // conversion with its error kept.
    if (decoded == VICLINE_ENOMEM && encoded == VICLINE_OK) {
        result = photo_result(PHOTO_OUT_OF_MEMORY);
    } else if (decoded != VICLINE_OK) {
        result = photo_result(PHOTO_NOT_CONVERTED);
        result.error = decoded;
    } else {
        bool shown;
        {
            // Held for the PNG alone: the encoding above and the writing below run without it, so
            // a preparation that needs the lock to itself is not held up by them.
            const std::shared_lock<std::shared_mutex> shared(guard->lock);
            shown = view_png(preview, settings.view, &bytes.png);
        }
        if (!shown) {
            bytes.png = PngBytes{nullptr, 0};
            result = photo_result(PHOTO_NO_PNG);
        } else {
            // The order must be that of PhotoOutput. The static_assert checks only the two counts,
            // so two blocks swapped here would compile and land under each other's names.
            const void* const data_blocks[] = {bytes.input.data, bytes.preview.data, data.bitmap,   data.cells,
                                               data.aux,         data.screen,        bytes.png.data};
            const std::size_t data_sizes[] = {bytes.input.size,  bytes.preview.size, sizeof data.bitmap,
                                              sizeof data.cells, sizeof data.aux,    sizeof data.screen,
                                              bytes.png.size};
            static_assert(std::size(data_blocks) == PHOTO_OUTPUTS && std::size(data_sizes) == PHOTO_OUTPUTS);
            std::copy(std::begin(data_blocks), std::end(data_blocks), bytes.data);
            std::copy(std::begin(data_sizes), std::end(data_sizes), bytes.sizes);
            result = write_set(outputs, bytes);
        }
    }
    output_bytes_release(&bytes);
    return result;
}

}  // namespace

PhotoResult convert_photo(const char* photo, const PhotoOutputs& outputs, const PhotoSettings& settings,
                          vicline_ctx* ctx, const vicline_encode_options* progress, ImageLibraryGuard* guard,
                          SharedMemory* memory) {
    auto* pixels = static_cast<std::uint8_t*>(heap_take(kPreparedBytes));
    auto* preview = static_cast<std::uint8_t*>(heap_take(VICLINE_PREVIEW_BYTES));
    PhotoResult result = photo_result(PHOTO_OUT_OF_MEMORY);
    // A null `ctx` counts as a lack of memory as well, and the photo is then not even read.
    if (pixels && preview && ctx) {
        result = prepare_photo(photo, settings.prep, pixels, guard, memory);
        if (result.step == PHOTO_DONE) {
            // What the preparation found (the part the frame shows) stays
            // with the result of the rest of the way.
            const PrepReport prepared = result.prep;
            result = convert_prepared(pixels, outputs, settings, ctx, progress, preview, guard);
            result.prep = prepared;
        }
    }
    heap_release(preview);
    heap_release(pixels);
    return result;
}

void report_replaced_links(const char* program, const PhotoOutputs& outputs, const PhotoResult& result) {
    for (int output = 0; output < PHOTO_OUTPUTS; ++output)
        if (result.replaced_links & (1u << output))
            report(program,
                   "%s: a link stood at this output name; the output replaced it, and what it led to is "
                   "unchanged",
                   outputs.names[output].c_str());
}

void report_photo_failure(const char* program, const char* photo, const PhotoOutputs& outputs,
                          const PhotoSettings& settings, const PhotoResult& result) {
    // Each case reads only what its stage filled in: `output` and `file` mean nothing unless the
    // step is PHOTO_NOT_WRITTEN. With no default case, a compiler can warn when a new PhotoStep is
    // left out here.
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
