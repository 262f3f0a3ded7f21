// The working storage of the fast search, shared by the two builds of its
// kernel (fast_search.cpp, fast_search_avx2.cpp) and by the tests' probe of
// it (tests/search_probe.cpp): to every other file a FastSearch is opaque.
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "encoder/fast_search.h"
#include "encoder/line_share.h"
#include "encoder/records.h"
#include "encoder/work_team.h"

constexpr int kLineCandidates = kBorders * kAuxiliaries;  // per background
constexpr int kHalfColours = kPaletteSize / 2;
constexpr unsigned kHalfSets = 1u << kHalfColours;
constexpr int kBoundedPairs = kPairs - 1;  // the pairs after the first
// A line whose first background's walk searches this many groups of
// candidates is bounded candidate by candidate: in nine lines of ten,
// stripes of palette colours reach 210 to 430, and photos and noise 10 to
// 120, for which the bounds would cost more than they save. Bounding from 30
// or 60 groups on makes noise 6-18% faster, but other photos and flat
// pictures up to 7% slower (AVX2 kernel) and 12% (baseline kernel).
constexpr int kChainFromGroups = 160;

// The linear palette by channel, for loops over the sixteen colours: the
// only form in which the kernel reads the colours, worked out whenever they
// are set (fast_search_set_palette), so that no bound leans on one palette.
struct PaletteColumns {
    std::int32_t channel[kChannels][kPaletteSize];
};

// How a line's pixels read their error at the picture's dither strength
// (dither.h), for the search's steps and bounds.
struct StrengthTerms {
    int strength;  // 1..kFullStrength: strength 0 has a search of its own
    // What the error d of a pixel adds to the reading of the next one in
    // the scan, per unit of d, in 256ths of a step; and that in steps, k.
    std::int32_t carry_share;
    double share;
    // The most that the rounding of a reading takes off, in steps: a reading
    // is 128 more than a multiple of the largest power of two G that divides
    // the strength, so at most (256 - G) / 256 (15/16 at full strength).
    double slack;
};

// One cell's pixels and incoming row error, in the order of the scan; the
// error as the pixels read it (entry_reading), before any carry.
struct CellPixels {
    std::int32_t linear[kCellWidth][kChannels];
    std::int32_t reading[kCellWidth][kChannels];
    // A lower bound, whatever carry arrives, on the error of pair m of a
    // multicolour cell if it takes colour x, at [m - 1][x]: the search works
    // out the first pair exactly, so only the later ones have bounds.
    std::int64_t pair_bound[kBoundedPairs][kPaletteSize];
    // The least of pair_bound over each set of colours 0..7 and of colours
    // 8..15, indexed by that half of the colour mask.
    std::int64_t pair_least[kBoundedPairs][2][kHalfSets];
    // The least chain term of each pair for its first and second pixel's
    // colours, at [pair][first][second], filled only where some code can
    // give a pair those colours; the same for the first pair with its first
    // pixel free; and both for one colour twice, the first pair's free one
    // last.
    double chain[kPairs][kPaletteSize][kPaletteSize];
    double first_chain[kPaletteSize][kPaletteSize];
    double same_chain[kPairs + 1][kPaletteSize];
    // The cell colours, as bits, that can give a multicolour candidate a
    // chain bound below the others'.
    unsigned chain_colours;
    // A bound below every multicolour candidate's chain bound on the cell,
    // whole and with the first pixel free.
    double multicolour_least[2];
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

// What one walk of a background's candidates writes as it goes: the serial
// walk's is in the search, and each thread of its team has one of its own.
struct WalkStorage {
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
    // The groups searched by the walks of this storage in the line.
    int groups_searched;
    // Per candidate of the background being walked, on a line bounded
    // candidate by candidate, its own bounds: on what the cells after each
    // step add, and on the whole line. The chain bounds of each cell are
    // worked out on the way.
    std::int64_t candidate_rest[kCells][kLineCandidates];
    std::int64_t candidate_line[kLineCandidates];
    // The cell bounds are kept by border (bound_place in
    // fast_search_chain_bounds.h), the others by candidate bit.
    double cell_bound[kCells][kLineCandidates];
    double free_cell_bound[kCells][kLineCandidates];
    // The best candidate that the walks of this storage found in the line,
    // and its codes in scan order.
    LineBest best;
    std::uint8_t best_step_codes[kCells];
};

// What every walk of a line reads and none writes: its cells, and the bounds
// worked out for them before the walks begin.
struct SearchLine {
    PaletteColumns palette;  // the colours of the conversion
    StrengthTerms terms;
    // The palette by channel times the carry share: what a pixel's error
    // against each colour would carry, less what its value carries.
    std::int32_t palette_carry[kChannels][kPaletteSize];
    CellPixels cells[kCells];  // the line's cells in scan order
    // A lower bound on the error that the cells after each one add, whatever
    // the candidate, by scan step.
    std::int64_t rest_least[kCells];
    // Whether the candidates of this line are dropped by bounds of their own
    // (the chain bounds of its cells are then filled).
    bool chained;
};

// What the search at dither strength 0 works out for a line
// (fast_search_nearest.h), by scan step: each pair's error for each colour
// that both its pixels take, as it is and in each of four lanes (the
// auxiliaries', four at a time; plain arrays, since the storage is aligned
// only as the heap aligns it), each hires code's error by background and cell
// colour, and every candidate's line error, by (background, border,
// auxiliary).
constexpr int kNearestLanes = 4;
struct NearestLine {
    double pair[kCells][kPairs][kPaletteSize];
    double spread[kCells][kPairs][kPaletteSize][kNearestLanes];
    double hires[kCells][kBackgrounds][kCellCodes - kMulticolourFlag];
    double total[kBackgrounds][kBorders][kAuxiliaries];
};

// Working storage of the search.
struct FastSearch {
    SearchLine line;
    NearestLine nearest;
    WalkStorage walk_storage;  // the caller's
    // The best so far and the next background to walk, shared by the walks
    // of the line (line_share.h).
    LineShare share;
    // The background of the line colours chosen last, whose candidates are
    // walked first.
    int last_background;
    // How many cells the candidates of each background walked in that line,
    // and the order in which the backgrounds were walked there (every
    // background once; in background order before the first line).
    int reach[kBackgrounds];
    int background_order[kBackgrounds];
    // How many groups the first background's walk must reach for the line
    // to be bounded candidate by candidate (kChainFromGroups unless a test
    // asks for every line).
    int chain_from;
    // The threads that walk the backgrounds after the first beside the
    // caller (null: the caller walks them all), each with its storage,
    // team_storage[number - 1], from a block that holds `stored` of them.
    WorkTeam* team;
    WalkStorage* team_storage;
    int stored;
};

// The AVX2 and AVX-512 builds' entry points (fast_search_avx2.cpp,
// fast_search_avx512.cpp), for fast_search.cpp: the search of one line whose
// pixels are `row`, at a dither strength of 0..kFullStrength.
namespace fast_search_avx2 {
LineChoice line_choice(FastSearch* search, const std::int32_t* row, int line, const ErrorRow* current, int strength);
}  // namespace fast_search_avx2
namespace fast_search_avx512 {
LineChoice line_choice(FastSearch* search, const std::int32_t* row, int line, const ErrorRow* current, int strength);
}  // namespace fast_search_avx512
