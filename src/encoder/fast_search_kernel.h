// The body of the fast line colour search; fast_search.h explains why it is
// exact. Its entry point is search_line (fast_search_walk.h).
//
// The parts, each building on those before it:
//   fast_search_vectors.h       the vector steps, the only code that differs
//                               by instruction set
//   fast_search_pair_bounds.h   bounds on a pixel pair's and a cell's error
//   fast_search_chain_bounds.h  bounds of each candidate's own, on hard lines
//   fast_search_hires.h         a cell's eight hires codes at once
//   fast_search_trie.h          a cell's multicolour codes, through the trie
//   fast_search_walk.h          the walk of a line's candidates
//   fast_search_nearest.h       the search at dither strength 0, which
//                               carries nothing from cell to cell
//
// Three builds. The kernel is compiled three times: by fast_search.cpp for
// the baseline instruction set, by fast_search_avx2.cpp with AVX2 and by
// fast_search_avx512.cpp with AVX-512, and fast_search.cpp picks one per
// line. Each includer names a namespace of its own in
// VICLINE_KERNEL_NAMESPACE and then includes this file; every part wraps its
// code in an unnamed namespace within that one, so everything defined here
// has internal linkage. The wider builds each export theirs through one
// entry point, and fast_search.cpp calls its own build's
// search_line directly; the tests' probe (tests/search_probe.cpp) compiles
// the bounds in a namespace of its own to hold them to the exhaustive least.
// Each part includes what it uses, and a part parsed alone (by an editor or a
// linter) takes the default namespace of fast_search_vectors.h; its guard lets
// it in once per translation unit, which is once per build, since each build
// is a translation unit of its own.
//
// What the kernel calls from outside has internal linkage too (dither.h,
// scan.h), is compiled once in an object of its own (the shared best and the
// team's rounds: line_share.h, work_team.h) or is no function at all
// (constants, vector built-ins, memcpy), and it calls no library template at
// run time (std::numeric_limits appears only in constant expressions, the
// tables are plain arrays, and the atomics are touched only through
// line_share.h). So a wider build emits no function that another object also
// defines, and the linker can never pick a wider copy for a narrower path,
// whatever the order of the objects or link-time optimisation.
//
// One set of rules. The rounding, the shares, the dither strength and the
// clamp come from dither.h and the scan order from scan.h, the same ones the
// cell kernel uses; here they are applied to several values at once. A
// strength below full only changes what a pixel reads of its error (and so
// the share k of a pixel's error that the next one sees, which the bounds
// take from the line's StrengthTerms); at strength 0 nothing is carried and
// the line has a search of its own (fast_search_nearest.h).
//
// For each background the 128 (border, auxiliary) candidates walk the line
// together, cell by cell in scan order, as classes of candidates that share
// their error so far, their carry and their codes. Before each cell the
// classes are grouped by what the cell sees of their carry. Per group the
// eight hires codes are tried side by side, and the multicolour codes of all
// its candidates are tried together through a trie over pair choices: the
// triples (cell colour, border, auxiliary) whose earlier pairs took the same
// colour share one evaluation of the next pair against all sixteen colours.
// A multicolour path is followed only while it can still beat the group's
// best hires code and still leave some candidate of the group below the
// best line colours found so far (a code that leaves every candidate at or
// above them changes nothing: the candidates are dropped after the cell
// whichever code they took), and a class is dropped once its error reaches
// the best line colours. Both tests count the cells still to come at their
// least: a bound on a cell's error whatever its code, colours and incoming
// carry, from its pixel pairs (cell_least), is worked out for every cell
// once per line. On a hard line the cells still to come count at a bound of
// each candidate's own instead, from its colours (the chain bounds), and a
// candidate whose bound on the whole line already reaches the best is not
// walked at all.
//
// The background that won the line above is walked first, since it often
// wins again and the best found so far is what the other backgrounds are
// dropped against. The others follow by how far their candidates got in the
// line above, the most cells walked before the last one was dropped first
// (ties in the order they were walked there): neighbouring lines look alike,
// so a background that came close there tends to come close again, and the
// earlier the runner-up sets the best, the sooner the rest drop. The order
// changes only what is dropped, never the winner: a background walked after
// a higher one keeps the candidates that tie the best, which the literal
// order lets win.
//
// Threads. The first background's walk is the caller's alone: it sets the
// first best, against which the others drop most of their candidates. Where
// the search has a team (work_team.h), the other fifteen walks are taken by
// the caller and the team's threads one at a time, in the order above, each
// walk with storage of its own. They share the best so far as one word
// (line_share.h), which each walk reads again before every cell and lowers
// when it ends; whatever it reads is the exact error and place of a
// candidate, so what it drops could not have won, whichever walks finished
// before it. Each thread keeps the best of its own walks with their codes,
// and when the line ends the best of those by (error, place) is the line's:
// the same choice for any number of threads, in any timing. On a hard line
// the team also works out the chain bounds of the cells, a cell at a time.
#pragma once

#include "encoder/fast_search_vectors.h"
#include "encoder/fast_search_pair_bounds.h"
#include "encoder/fast_search_chain_bounds.h"
#include "encoder/fast_search_hires.h"
#include "encoder/fast_search_trie.h"
#include "encoder/fast_search_nearest.h"
#include "encoder/fast_search_walk.h"
