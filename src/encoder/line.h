// The literal line encoder and line colour search: the reference that the
// fast search (fast_search.h) must agree with bit for bit.
//
// Encoding a line walks its eleven cells in scan order (scan.h), and each cell
// takes the best of its 16 codes, ties to the lowest. The search tries every
// one of the 2048 line colour combinations (16 backgrounds x 8 borders x 16
// auxiliaries, auxiliary innermost) by encoding the whole line; the smallest
// line error wins and ties keep the first tried. The winner is then encoded
// once more for real, which moves its diffused error into the rows that the
// next line reads.
#pragma once

#include "encoder/cell.h"
#include "encoder/records.h"

// Encodes rows.line with `colours` from the caller's rows and gives its error.
// Writes record bytes 0..21 and preview columns 0..87 of the line in both
// modes; only a commit adds the line's error into the rows.
double encode_line(const PictureBuffers& picture, const LineRows& rows, EncodeMode mode, LineColours colours);

// Tries all line colours literally, commits the best and writes the line's
// whole record and preview row; the line's error is left in the two rows.
void search_line_colours(const PictureBuffers& picture, const LineRows& rows);

// Commits `choice`, whose cell codes must be those that the literal line
// encoder picks for its colours: the same result as the commit at the end of
// search_line_colours, without trying every code again.
void commit_line_choice(const PictureBuffers& picture, const LineRows& rows, const LineChoice& choice);
