// Writing the bitmap, cell-code and register files.
#include "output/data_files.h"

#include <cerrno>
#include <cstdio>

namespace {

// Line y's piece of data file `file`; gives its length.
int line_piece(const LineRecord& record, int file, std::uint8_t* piece) {
    switch (file) {
        case 0:
            for (int k = 0; k < kCells; ++k) piece[k] = record.bitmap[k];
            return kCells;
        case 1:
            for (int k = 0; k < kCells; ++k) piece[k] = record.cells[k];
            return kCells;
        case 2: piece[0] = auxiliary_register(record); return 1;
        // For background 2 and border 3 this gives 2 << 4 | 8 | 3 = 0x2B.
        default: piece[0] = screen_register(record); return 1;
    }
}

}  // namespace

void pack_data(const LineRecord* records, vicline_data* data) {
    for (std::uint32_t y = 0; y < kLines; ++y) {
        line_piece(records[y], 0, data->bitmap + kCells * y);
        line_piece(records[y], 1, data->cells + kCells * y);
        line_piece(records[y], 2, data->aux + y);
        line_piece(records[y], 3, data->screen + y);
    }
}

bool write_encoded_files(const LineRecord* records, const char* const names[kDataFiles], WriteReport* report) {
    WriteReport ignored;
    if (!report) report = &ignored;
    *report = WriteReport{-1, -1, 0, 0};
    for (int file = 0; file < kDataFiles; ++file) {
        // Cleared so that a failure that sets no errno is not reported with a stale one.
        errno = 0;
        std::FILE* stream = std::fopen(names[file], "wb");
        if (!stream) {
            // An earlier file's unwritten entry stays, so both indexes can be set on return.
            report->unopened = file;
            report->unopened_error = errno;
            return false;
        }
        bool written = true;
        for (std::uint32_t y = 0; y < kLines && written; ++y) {
            // Sized for the longest piece; the register files use one byte of it.
            std::uint8_t piece[kCells];
            const int length = line_piece(records[y], file, piece);
            written = std::fwrite(piece, 1, static_cast<std::size_t>(length), stream) ==
                      static_cast<std::size_t>(length);
        }
        // Saved now because fclose may change errno.
        int error = written ? 0 : errno;
        // Closing flushes buffered bytes, so a full disk may show only here; fclose runs even
        // after a failed write, whose error is kept.
        if (std::fclose(stream) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written && report->unwritten < 0) {
            report->unwritten = file;
            report->unwritten_error = error;
        }
    }
    return report->unwritten < 0;
}
