// The fast line colour search: the same choice as the literal search, found
// by sharing work among the 2048 candidates instead of encoding each line
// 2048 times.
//
// Why this is exact. Within one line the error diffused into the next row never
// influences a choice on the line itself, and the only thing a cell hands on
// to the next cell in scan order is seven sixteenths of its last pixel's error,
// added to the next cell's first pixel (the "carry"). So a cell's outcome is a
// function of the cell, the carry that reaches it and the colours it may use.
// Hires cells use only the background, so candidates that share a background
// and a carry share every hires result; multicolour cells choose pair by pair,
// and candidates whose earlier pairs took the same colour share the state of
// the next pair. Candidates that share their error so far, their carry and
// their codes behave alike for the rest of the line. Errors are whole
// numbers, held exactly in 64-bit integers, and every comparison keeps the
// literal order of candidates on ties: lowest cell code within a cell, first
// line colours in (background, border, auxiliary) order within a line.
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "encoder/records.h"
#include "image/image.h"

constexpr int kLineCandidates = kBorders * kAuxiliaries;  // per background
constexpr int kPairs = kCellWidth / 2;                   // multicolour pixel pairs in a cell
constexpr int kHalfColours = kPaletteSize / 2;
constexpr unsigned kHalfSets = 1u << kHalfColours;

// One cell's pixels and incoming row error, in the order of the scan.
struct CellPixels {
    std::int32_t linear[kCellWidth][kChannels];
    std::int32_t entry[kCellWidth][kChannels];
    // A lower bound, whatever carry arrives, on the error of pair m of a
    // multicolour cell if it takes colour x. The search works out the first
    // pair exactly, so only the later ones have bounds.
    std::int64_t pair_bound[kPairs][kPaletteSize];
    // The least of pair_bound over each set of colours 0..7 and of colours
    // 8..15, indexed by that half of the colour mask.
    std::int64_t pair_least[kPairs][2][kHalfSets];
};

// Every carry that some candidate hands on to the next cell, each stored
// once: a group's best hires code hands one carry to all its candidates, and
// each multicolour path its own to the candidates it wins. So a cell holds at
// most one per group and one per (cell colour, candidate).
constexpr int kMaxCarries = kLineCandidates * (1 + kCellCodes - kMulticolourFlag);

struct CarryTable {
    std::int32_t carry[kMaxCarries][kChannels];
    int count;
};

// A set of candidates of one background, as 128 bits: bit 8a + b is the
// candidate with border b and auxiliary a, so that byte a holds the borders
// that go with auxiliary a.
struct CandidateSet {
    std::uint64_t bits[2];
};

// Candidates that share everything the rest of the line depends on: their
// error so far, their carry and the cell codes they took. Most of the 128
// candidates of a background stay in a few classes as they walk the line.
struct CandidateClass {
    std::int64_t total;
    CandidateSet members;
    std::uint16_t carry_of;      // its carry's number in the current carry table
    std::uint8_t codes[kCells];  // the codes of the cells walked, in scan order
};

// Working storage of the search, allocated once by its caller so that nothing
// is allocated while lines are searched.
struct FastSearch {
    CellPixels cells[kCells];  // the line's cells in scan order
    // The carries into the cell being searched (carries[table]) and into the
    // next one.
    CarryTable carries[2];
    int table;
    // The classes of live candidates before the cell being searched and after it.
    CandidateClass classes[2][kLineCandidates];
    // The cell being searched, per candidate bit: its best multicolour code's
    // error, code and carry's number in the next table, for the candidates in
    // `won`, whose best multicolour code beats their group's best hires code.
    std::int64_t cell_error[kLineCandidates];
    std::uint8_t cell_code[kLineCandidates];
    std::uint16_t cell_carry_of[kLineCandidates];
    CandidateSet won;
    // Per group of candidates whose carries look alike to the cell: the
    // first-pixel value that it sees, the number of one carry that gives it,
    // its candidates, and its best hires code's error, code and carry.
    std::uint64_t group_key[kLineCandidates];
    std::uint16_t group_carry[kLineCandidates];
    CandidateSet group_members[kLineCandidates];
    std::int64_t group_error[kLineCandidates];
    std::uint8_t group_code[kLineCandidates];
    std::uint16_t group_carry_of[kLineCandidates];
    // The codes of the best candidate found so far, in scan order.
    std::uint8_t best_step_codes[kCells];
    // The cell codes that go with the chosen line colours, by cell: what the
    // literal line encoder picks for them.
    std::uint8_t line_codes[kCells];
};

// Which build of the search kernel runs: the widest that the processor has,
// or the baseline one (so that tests can hold each to the literal search).
enum KernelBuild : int { KERNEL_WIDEST, KERNEL_BASELINE };

// Gives the line colours that the literal search would choose for `line`,
// given the error that the lines above left in `current`, and leaves their
// cell codes in search->line_codes. Cannot fail.
LineColours fast_line_colours(FastSearch* search, RowTable linear, int line, const ErrorRow* current,
                              KernelBuild build = KERNEL_WIDEST);
