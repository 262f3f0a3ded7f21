// The literal line encoder and line colour search.
#include "encoder/line.h"

#include <cstring>

#include "colour/palette.h"
#include "encoder/cell.h"
#include "encoder/scan.h"

namespace {

// The whole-number bounds are exact in a double (1000 * 2^35 * 11 = 377957122048000), so the
// equality asserted below holds without rounding.
constexpr double kCellBound = 34359738368000.0;   // 1000 * 2^35: above any cell error
constexpr double kLineBound = 377957122048000.0;  // kCells times that: above any line error
static_assert(kLineBound == kCells * kCellBound);

void paint_swatch(const PictureBuffers& picture, int line, int swatch, int colour) {
    // The swatches follow the picture's pixels in the preview row: swatch 2 starts 2 *
    // kSwatchWidth pixels after column kPictureWidth.
    unsigned char* row = picture.preview->rows[line] + kChannels * (kPictureWidth + swatch * kSwatchWidth);
    for (int i = 0; i < kSwatchWidth; ++i) std::memcpy(row + kChannels * i, picture.palette->srgb[colour], kChannels);
}

// Record bytes 22..24 and the swatches of a committed line.
void finish_line(const PictureBuffers& picture, int line, LineColours colours) {
    LineRecord& record = picture.records[line];
    record.background = static_cast<std::uint8_t>(colours.background);
    record.border = static_cast<std::uint8_t>(colours.border);
    record.auxiliary = static_cast<std::uint8_t>(colours.auxiliary);
    paint_swatch(picture, line, 0, 0);
    paint_swatch(picture, line, 1, colours.background);
    paint_swatch(picture, line, 2, colours.border);
    paint_swatch(picture, line, 3, colours.auxiliary);
}

// Commits `colours` as the line's choice: the commit encode, record bytes
// 22..24 and the swatches.
void commit_line_colours(const PictureBuffers& picture, const LineRows& rows, LineColours colours) {
    encode_line(picture, rows, ENCODE_COMMIT, colours);
    finish_line(picture, rows.line, colours);
}

}  // namespace

// The choice is greedy: a cell's code is settled by that cell's own error, and later cells never
// revise it, though they inherit its diffused error through the work rows.
double encode_line(const PictureBuffers& picture, const LineRows& rows, EncodeMode mode, LineColours colours) {
    // Working on copies lets a trial start from the caller's rows and leave them untouched, so
    // every colour combination is measured from the same incoming error.
    ErrorRow work_current = *rows.current;
    ErrorRow work_next = *rows.next;
    const LineRows work{rows.line, &work_current, &work_next};
    const int direction = line_direction(rows.line);
    double total = 0.0;
    for (int step = 0; step < kCells; ++step) {
        const int cell = cell_at_step(rows.line, step);
        const int x = cell * kCellWidth;
        double best = kCellBound;
        int best_code = 0;
        for (int code = 0; code < kCellCodes; ++code) {
            const double error = encode_cell(picture, work, x, direction, ENCODE_TRIAL, colours, code);
            if (error < best) {
                best = error;
                best_code = code;
            }
        }
        // Committing into the work rows must come after all the cell's trials and before the next
        // step, whose trials read the error left here.
        total += encode_cell(picture, work, x, direction, ENCODE_COMMIT, colours, best_code);
        // Codes are stored by the cell's place in the line, not by its scan step.
        picture.records[rows.line].cells[cell] = static_cast<std::uint8_t>(best_code);
    }
    if (mode == ENCODE_COMMIT) {
        *rows.current = work_current;
        *rows.next = work_next;
    }
    return total;
}

// With the codes already known there are no trials to undo, so the cells commit straight into the
// caller's rows. Scan order still matters, as each cell reads error from those before it.
void commit_line_choice(const PictureBuffers& picture, const LineRows& rows, const LineChoice& choice) {
    const int direction = line_direction(rows.line);
    for (int step = 0; step < kCells; ++step) {
        const int cell = cell_at_step(rows.line, step);
        encode_cell(picture, rows, cell * kCellWidth, direction, ENCODE_COMMIT, choice.colours, choice.codes[cell]);
        picture.records[rows.line].cells[cell] = choice.codes[cell];
    }
    finish_line(picture, rows.line, choice.colours);
}

// Each trial overwrites the line's cell codes and preview pixels, so after the loops they belong
// to the last combination tried, and the final commit is needed to restore the winner's.
void search_line_colours(const PictureBuffers& picture, const LineRows& rows) {
    double best = kLineBound;
    LineColours best_colours{0, 0, 0};
    for (int background = 0; background < kBackgrounds; ++background)
        for (int border = 0; border < kBorders; ++border)
            for (int auxiliary = 0; auxiliary < kAuxiliaries; ++auxiliary) {
                const LineColours colours{background, border, auxiliary};
                const double error = encode_line(picture, rows, ENCODE_TRIAL, colours);
                // The strict test keeps the earlier of two equal errors. Places count as
                // background * 128 + border * 16 + auxiliary, so 2, 1, 3 is place 275 and wins a
                // tie with place 300, as in the fast walk's `beats`.
                if (error < best) {
                    best = error;
                    best_colours = colours;
                }
            }
    commit_line_colours(picture, rows, best_colours);
}
