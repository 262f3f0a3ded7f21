#include "common/encoded_data.h"

#include <cstdint>

#include "common/file_io.h"
#include "common/messages.h"

void report_data_fault(const char* program, const char* const names[kDataFiles], const DecodeReport& fault) {
    switch (fault.error) {
        case DECODE_CELL_CODE:
            report(program, "%s: cell code %u at byte %zu (line %zu, cell %zu), expected 0..15", names[1], fault.value,
                   fault.offset, fault.offset / kCells, fault.offset % kCells);
            break;
        case DECODE_AUX_BYTE:
            report(program, "%s: byte 0x%02X at line %zu has low bits set, expected auxiliary × 16", names[2],
                   fault.value, fault.offset);
            break;
        case DECODE_SCREEN_BYTE:
            report(program, "%s: byte 0x%02X at line %zu lacks bit 3, expected background × 16 + 8 + border", names[3],
                   fault.value, fault.offset);
            break;
        case DECODE_OK:
        case DECODE_BAD_PREVIEW: report(program, "%s: cannot decode the data", names[0]); break;
    }
}

Image* decode_data_files(const char* program, const char* const names[kDataFiles], const char* output) {
    std::uint8_t bitmap[kBitmapFileBytes], cells[kCellFileBytes], aux[kAuxFileBytes], screen[kScreenFileBytes];
    std::uint8_t* const buffers[kDataFiles] = {bitmap, cells, aux, screen};
    constexpr std::size_t kSizes[kDataFiles] = {kBitmapFileBytes, kCellFileBytes, kAuxFileBytes, kScreenFileBytes};
    for (int file = 0; file < kDataFiles; ++file) {
        const FileResult read = read_exactly(names[file], buffers[file], kSizes[file]);
        if (read.step != FILE_DONE) {
            report_unread(program, names[file], read);
            return nullptr;
        }
    }
    Image* preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
    if (!preview) {
        report(program, "%s: out of memory for the preview", output);
        return nullptr;
    }
    DecodeReport fault;
    if (!decode_preview(EncodedData{bitmap, cells, aux, screen}, preview, &fault)) {
        report_data_fault(program, names, fault);
        image_destroy(preview);
        return nullptr;
    }
    return preview;
}
