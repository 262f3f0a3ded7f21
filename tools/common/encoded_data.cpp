/*
 * Loads the four files into one local vicline_data, decodes that into a heap buffer, and turns a
 * decoding fault into a message naming the file it came from; every failure is reported before
 * null is returned.
 */
#include "common/encoded_data.h"

#include "common/file_io.h"
#include "common/messages.h"
#include "support/heap.h"

void report_data_fault(const char* program, const char* const names[kDataFiles], const vicline_decode_report& fault) {
    switch (fault.error) {
        case VICLINE_ECELL_CODE:
            report(program, "%s: cell code %u at byte %zu (line %zu, cell %zu), expected 0..15", names[1], fault.value,
                   fault.offset, fault.offset / VICLINE_CELLS, fault.offset % VICLINE_CELLS);
            break;
        case VICLINE_EAUX_BYTE:
            report(program, "%s: byte 0x%02X at line %zu has low bits set, expected auxiliary × 16", names[2],
                   fault.value, fault.offset);
            break;
        case VICLINE_ESCREEN_BYTE:
            // Background 1 with border 3 gives 16 + 8 + 3 = 0x1B; 0x13 would be refused.
            report(program, "%s: byte 0x%02X at line %zu lacks bit 3, expected background × 16 + 8 + border", names[3],
                   fault.value, fault.offset);
            break;
        default: report(program, "%s: %s", names[0], vicline_strerror(fault.error)); break;
    }
}

std::uint8_t* decode_data_files(const char* program, const char* const names[kDataFiles], const char* output,
                                const vicline_palette* palette) {
    vicline_data data;
    // The order must match `names` and kSizes, since one index picks from all three.
    std::uint8_t* const blocks[kDataFiles] = {data.bitmap, data.cells, data.aux, data.screen};
    constexpr std::size_t kSizes[kDataFiles] = {sizeof data.bitmap, sizeof data.cells, sizeof data.aux,
                                                sizeof data.screen};
    for (int file = 0; file < kDataFiles; ++file) {
        const FileResult read = read_exactly(names[file], blocks[file], kSizes[file]);
        if (read.step != FILE_DONE) {
            report_unread(program, names[file], read);
            return nullptr;
        }
    }
    // Taken only after every read has succeeded, so the returns above have nothing to release.
    auto* preview = static_cast<std::uint8_t*>(heap_take(VICLINE_PREVIEW_BYTES));
    if (!preview) {
        report(program, "%s: out of memory for the preview", output);
        return nullptr;
    }
    vicline_decode_report fault;
    if (vicline_decode_palette(&data, palette, preview, &fault) != VICLINE_OK) {
        report_data_fault(program, names, fault);
        // Ownership passes to the caller only on success.
        heap_release(preview);
        return nullptr;
    }
    return preview;
}
