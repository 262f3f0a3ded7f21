// The line encoder and the line colour search.
//
// Lines are encoded top to bottom. For each line every one of the 2048 line
// colour combinations (16 backgrounds x 8 borders x 16 auxiliaries, auxiliary
// innermost) is tried by encoding the whole line; the smallest line error
// wins and ties keep the first tried. Within a line encode the eleven cells are
// walked in serpentine order (even lines right to left, odd lines left to
// right) and each cell takes the best of its 16 codes, ties to the lowest.
// The winner is then encoded once more for real, which moves its diffused error
// into the rows that the next line reads.
#pragma once

#include <cstdint>
#include <cstdio>

#include "encoder/records.h"
#include "image/image.h"

// Which search picks each line's colours. All give the same bytes; the
// literal one tries every candidate in full and is the reference, and the
// baseline one is the fast search without wider vector instructions.
enum SearchPath : int { SEARCH_FAST, SEARCH_LITERAL, SEARCH_FAST_BASELINE };

constexpr double kCellBound = 34359738368000.0;   // 1000 * 2^35: above any cell error
constexpr double kLineBound = 377957122048000.0;  // kCells times that: above any line error

// Gives the scan direction of a line: +1 (left to right) for odd lines.
inline int line_direction(int line) { return (line & 1) ? 1 : -1; }

// Encodes `line` with `colours` from the caller's rows and gives its error.
// Writes record bytes 0..21 and preview columns 0..87 of the line in both
// modes; only a commit (trial false) adds the line's error into the rows.
double encode_line(RowTable linear, int line, LineRecord* records, Image* preview, ErrorRow* current,
                   ErrorRow* next, bool trial, LineColours colours);

// Tries all line colours literally, commits the best and writes the line's
// whole record and preview row; the line's error is left in the two rows.
void search_line_colours(RowTable linear, int line, LineRecord* records, Image* preview, ErrorRow* current,
                         ErrorRow* next);

// Commits `colours` as the line's choice: the commit encode, record bytes
// 22..24 and the swatches.
void commit_line_colours(RowTable linear, int line, LineRecord* records, Image* preview, ErrorRow* current,
                         ErrorRow* next, LineColours colours);

// Commits `colours` with the cell codes `codes` (by cell) that the literal
// line encoder would pick for them: the same result as commit_line_colours
// without trying every code again.
void commit_line_codes(RowTable linear, int line, LineRecord* records, Image* preview, ErrorRow* current,
                       ErrorRow* next, LineColours colours, const std::uint8_t* codes);

// Encodes lines 0 .. line_count - 1 (at most kLines), printing "Line %d ...\n"
// on `progress` (the standard error stream unless given; null for none)
// before each, and fills every record and every preview row. Cannot fail.
void encode_picture(RowTable linear, LineRecord* records, Image* preview, std::uint32_t line_count,
                    SearchPath path = SEARCH_FAST, std::FILE* progress = stderr);
