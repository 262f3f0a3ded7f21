// The literal line encoder and line colour search, and the picture loop that
// carries diffused error from line to line.
#include "encoder/line.h"

#include <cstdio>
#include <cstring>

#include "colour/palette.h"
#include "encoder/cell.h"
#include "encoder/fast_search.h"

namespace {

void paint_swatch(Image* preview, int line, int swatch, int colour) {
    unsigned char* row = preview->rows[line] + kChannels * (kPictureWidth + swatch * kSwatchWidth);
    for (int i = 0; i < kSwatchWidth; ++i) std::memcpy(row + kChannels * i, kPalette[colour], kChannels);
}

// Record bytes 22..24 and the swatches of a committed line.
void finish_line(int line, LineRecord* records, Image* preview, LineColours colours) {
    records[line].background = static_cast<std::uint8_t>(colours.background);
    records[line].border = static_cast<std::uint8_t>(colours.border);
    records[line].auxiliary = static_cast<std::uint8_t>(colours.auxiliary);
    paint_swatch(preview, line, 0, 0);
    paint_swatch(preview, line, 1, colours.background);
    paint_swatch(preview, line, 2, colours.border);
    paint_swatch(preview, line, 3, colours.auxiliary);
}

}  // namespace

double encode_line(RowTable linear, int line, LineRecord* records, Image* preview, ErrorRow* current,
                   ErrorRow* next, bool trial, LineColours colours) {
    ErrorRow work_current = *current;
    ErrorRow work_next = *next;
    const int direction = line_direction(line);
    double total = 0.0;
    for (int step = 0; step < kCells; ++step) {
        const int cell = direction > 0 ? step : kCells - 1 - step;
        const int x = cell * kCellWidth;
        double best = kCellBound;
        int best_code = 0;
        for (int code = 0; code < kCellCodes; ++code) {
            const double error = encode_cell(preview, line, records, linear, x, direction, &work_current,
                                             &work_next, true, colours, code);
            if (error < best) {
                best = error;
                best_code = code;
            }
        }
        total += encode_cell(preview, line, records, linear, x, direction, &work_current, &work_next, false,
                             colours, best_code);
        records[line].cells[cell] = static_cast<std::uint8_t>(best_code);
    }
    if (!trial) {
        *current = work_current;
        *next = work_next;
    }
    return total;
}


void commit_line_colours(RowTable linear, int line, LineRecord* records, Image* preview, ErrorRow* current,
                         ErrorRow* next, LineColours colours) {
    encode_line(linear, line, records, preview, current, next, false, colours);
    finish_line(line, records, preview, colours);
}

void commit_line_codes(RowTable linear, int line, LineRecord* records, Image* preview, ErrorRow* current,
                       ErrorRow* next, LineColours colours, const std::uint8_t* codes) {
    const int direction = line_direction(line);
    for (int step = 0; step < kCells; ++step) {
        const int cell = direction > 0 ? step : kCells - 1 - step;
        encode_cell(preview, line, records, linear, cell * kCellWidth, direction, current, next, false, colours,
                    codes[cell]);
        records[line].cells[cell] = codes[cell];
    }
    finish_line(line, records, preview, colours);
}

void search_line_colours(RowTable linear, int line, LineRecord* records, Image* preview, ErrorRow* current,
                         ErrorRow* next) {
    double best = kLineBound;
    LineColours best_colours{0, 0, 0};
    for (int background = 0; background < kBackgrounds; ++background)
        for (int border = 0; border < kBorders; ++border)
            for (int auxiliary = 0; auxiliary < kAuxiliaries; ++auxiliary) {
                const LineColours colours{background, border, auxiliary};
                const double error = encode_line(linear, line, records, preview, current, next, true, colours);
                if (error < best) {
                    best = error;
                    best_colours = colours;
                }
            }
    commit_line_colours(linear, line, records, preview, current, next, best_colours);
}

void encode_picture(RowTable linear, LineRecord* records, Image* preview, std::uint32_t line_count,
                    SearchPath path, std::FILE* progress) {
    ErrorRow current{}, next{};
    FastSearch search{};
    for (std::uint32_t y = 0; y < line_count && y < kLines; ++y) {
        const int line = static_cast<int>(y);
        if (progress) std::fprintf(progress, "Line %d ...\n", line);
        if (path == SEARCH_LITERAL) {
            search_line_colours(linear, line, records, preview, &current, &next);
        } else {
            const LineColours colours = fast_line_colours(&search, linear, line, &current,
                                                          path == SEARCH_FAST_BASELINE ? KERNEL_BASELINE : KERNEL_WIDEST);
            commit_line_codes(linear, line, records, preview, &current, &next, colours, search.line_codes);
        }
        current = next;
        next = ErrorRow{};
    }
}
