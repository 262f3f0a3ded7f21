// The walk of the fast search kernel (fast_search_kernel.h): a line's
// candidates, background by background, carried cell by cell in scan order as
// classes that share everything the rest of the line depends on, grouped per
// cell by what the cell sees of their carry, and dropped as soon as the
// bounds show that they can no longer beat the best line colours found so
// far. Its entry point is search_line.
#pragma once

#include <cstdint>
#include <cstring>

#include "encoder/dither.h"
#include "encoder/fast_search_chain_bounds.h"
#include "encoder/fast_search_hires.h"
#include "encoder/fast_search_pair_bounds.h"
#include "encoder/fast_search_state.h"
#include "encoder/fast_search_trie.h"
#include "encoder/fast_search_vectors.h"
#include "encoder/line_share.h"
#include "encoder/records.h"
#include "encoder/scan.h"
#include "encoder/work_team.h"

namespace VICLINE_KERNEL_NAMESPACE {
namespace {

// Copies the line's pixels (`row`) and incoming error, as they read it, into
// the cells, in scan order, bounds their pairs, and bounds what the cells
// after each one add.
void load_cells(SearchLine* cells, const std::int32_t* row, int line, const ErrorRow* current) {
    const int direction = line_direction(line);
    const StrengthTerms& terms = cells->terms;
    for (int step = 0; step < kCells; ++step) {
        const int cell = cell_at_step(line, step);
        CellPixels& pixels = cells->cells[step];
        for (int visit = 0; visit < kCellWidth; ++visit) {
            const int column = cell * kCellWidth + pixel_at_visit(direction, visit);
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                pixels.linear[visit][c] = row[kChannels * column + c];
                pixels.reading[visit][c] = entry_reading(current->entry[column + 1][c], terms.strength);
            }
        }
        bound_pairs(&pixels, terms, cells->palette);
    }
    std::int64_t rest = 0;
    for (int step = kCells - 1; step >= 0; --step) {
        cells->rest_least[step] = rest;
        rest += cell_least(cells->cells[step], terms, cells->palette);
    }
}

// Groups the classes by what the next cell sees of their carry: the adjusted
// value of its first pixel. Carries that round or clamp alike give the same
// cell results. Gives the number of groups, and each class's in `class_group`.
int group_classes(WalkStorage* walk, const CellPixels& pixels, const CandidateClass* classes, int count,
                  int* class_group) {
    // Classes share few carries, each stored once, so the first-pixel value is
    // worked out once per carry.
    const CarryTable& table = walk->carries[walk->table];
    int carry_group[kMaxCarries];
    for (int n = 0; n < table.count; ++n) carry_group[n] = -1;
    int groups = 0;
    for (int n = 0; n < count; ++n) {
        const int number = classes[n].carry_of;
        int group = carry_group[number];
        if (group < 0) {
            const std::int32_t* carry = table.carry[number];
            std::uint64_t key = 0;
            for (std::uint32_t c = 0; c < kChannels; ++c)
                key = key << 16 | static_cast<std::uint64_t>(
                                      value_at_reading(pixels.linear[0][c], pixels.reading[0][c] + carry[c]));
            group = 0;
            while (group < groups && walk->group_key[group] != key) ++group;
            if (group == groups) {
                walk->group_key[group] = key;
                walk->group_carry[group] = static_cast<std::uint16_t>(number);
                walk->group_members[group] = CandidateSet{};
                ++groups;
            }
            carry_group[number] = group;
        }
        class_group[n] = group;
        for (int half = 0; half < 2; ++half) walk->group_members[group].bits[half] |= classes[n].members.bits[half];
    }
    return groups;
}

// Tries every code of the cell for the candidates of `group`: the best hires
// code for all of them, then the multicolour codes that beat it and leave
// room, the most that a cell error may add to one of the group's candidates
// before it can no longer beat the best line colours.
void search_cell(WalkStorage* walk, const CellPixels& pixels, const SearchLine& line, const PaletteColumns& palette,
                 int background, int group, std::int64_t room) {
    const std::int32_t* carry = walk->carries[walk->table].carry[walk->group_carry[group]];
    HiresResults hires;
    evaluate_hires(pixels, carry, background, line.terms.carry_share, palette, &hires);
    int best_code = 0;
    for (int colour = 1; colour < kCellColours; ++colour)
        if (hires.error[colour] < hires.error[best_code]) best_code = colour;
    const auto best = static_cast<std::int64_t>(hires.error[best_code]);
    const std::int32_t best_carry[kChannels] = {hires.carry[0][best_code], hires.carry[1][best_code],
                                                hires.carry[2][best_code]};
    walk->group_error[group] = best;
    walk->group_code[group] = static_cast<std::uint8_t>(best_code);
    walk->group_carry_of[group] = keep_carry(walk, best_carry);
    // Every candidate of the group, with every cell colour: byte a of the
    // set holds the borders that go with auxiliary a.
    TrieNode root;
    root.filled = 0;
    root.present = 0;
    const CandidateSet& members = walk->group_members[group];
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bytes = members.bits[half];
        for (int auxiliary = half * 8; auxiliary < half * 8 + 8; ++auxiliary, bytes >>= 8) {
            const std::uint64_t rows = kAllCellColours * (bytes & 0xFFu);
            root.column[auxiliary] = rows;
            root.filled |= static_cast<unsigned>(rows != 0) << auxiliary;
            root.present |= rows;
        }
    }
    const TrieContext context{walk, &pixels, &palette, &line, background, best < room ? best : room};
    multicolour_node<0>(context, carry, 0, root);
}

bool beats(std::int64_t error, int order, const LineBest& best) {
    return error < best.error || (error == best.error && order < best.order);
}

// The place in the search order of candidate bit `bit` of the background
// whose first place is `first_order`.
inline int candidate_order(int first_order, int bit) {
    return first_order + (bit % kBorders) * kAuxiliaries + bit / kBorders;
}

// Adds candidate `bit` to the class of `next` (from `first` on) whose total,
// carry and new code match, or makes one from `old`; gives the new count.
int add_to_class(CandidateClass* next, int first, int count, const CandidateClass& old, int step, std::int64_t total,
                 std::uint16_t carry_of, std::uint8_t code, const CandidateSet& members) {
    int n = first;
    while (n < count && !(next[n].total == total && next[n].carry_of == carry_of && next[n].codes[step] == code)) ++n;
    if (n == count) {
        next[n] = old;
        next[n].total = total;
        next[n].carry_of = carry_of;
        next[n].codes[step] = code;
        next[n].members = CandidateSet{};
        ++count;
    }
    for (int half = 0; half < 2; ++half) next[n].members.bits[half] |= members.bits[half];
    return count;
}

// Splits each class by what its candidates took in cell `step` and drops the
// candidates whose error reaches `limit`, from which they can no longer beat
// the best line colours (errors only grow), or, where `rest` is given,
// limit - rest[bit] for candidate bit; gives the number of classes left in
// `next`.
// With kOwnRest the test of each candidate is made with its own bound, and
// without it the loops carry no test of `rest` at all.
template <bool kOwnRest>
int next_classes(WalkStorage* walk, int step, const CandidateClass* classes, int count, const int* class_group,
                 CandidateClass* next, std::int64_t limit, const std::int64_t* rest) {
    int made = 0;
    for (int n = 0; n < count; ++n) {
        const CandidateClass& old = classes[n];
        const int group = class_group[n];
        const int first = made;
        CandidateSet hires{{old.members.bits[0] & ~walk->won.bits[0], old.members.bits[1] & ~walk->won.bits[1]}};
        const std::int64_t hires_total = old.total + walk->group_error[group];
        if constexpr (kOwnRest)
            for (int half = 0; half < 2; ++half)
                for (std::uint64_t bits = hires.bits[half]; bits; bits &= bits - 1)
                    if (hires_total >= limit - rest[half * 64 + __builtin_ctzll(bits)])
                        hires.bits[half] &= ~(bits & -bits);
        if ((hires.bits[0] | hires.bits[1]) && hires_total < limit)
            made = add_to_class(next, first, made, old, step, hires_total, walk->group_carry_of[group],
                                walk->group_code[group], hires);
        for (int half = 0; half < 2; ++half)
            for (std::uint64_t bits = old.members.bits[half] & walk->won.bits[half]; bits; bits &= bits - 1) {
                const int bit = half * 64 + __builtin_ctzll(bits);
                const std::int64_t total = old.total + walk->cell_error[bit];
                if (total >= (kOwnRest ? limit - rest[bit] : limit)) continue;
                CandidateSet one{};
                one.bits[half] = std::uint64_t{1} << (bit & 63);
                made = add_to_class(next, first, made, old, step, total, walk->cell_carry_of[bit], walk->cell_code[bit],
                                    one);
            }
    }
    return made;
}

// The error from which a candidate of the background whose first place is
// `first_order` can no longer beat `best`: a candidate beats it only with a
// smaller error, or with the same error where the best comes from a later
// place.
std::int64_t limit_below(const LineBest& best, int first_order) {
    return best.order < first_order || best.error == kNoBound ? best.error : best.error + 1;
}

// Walks `line` with every candidate of `background` in the storage `walk`,
// dropping each as soon as it can no longer beat the best so far in `share`,
// which other walks may lower while this one goes on; makes the best
// survivor the walk storage's best where it beats that, and offers it to
// `share`. Gives the number of cells its candidates walked.
int search_background(const SearchLine& line, WalkStorage* walk, LineShare* share, const PaletteColumns& palette,
                      int background) {
    // Every candidate starts the line with no error and no carry.
    walk->table = 0;
    walk->carries[0].count = 1;
    std::memset(walk->carries[0].carry[0], 0, sizeof walk->carries[0].carry[0]);
    int which = 0, count = 1;
    walk->classes[0][0] = CandidateClass{0, {{~std::uint64_t{0}, ~std::uint64_t{0}}}, 0, {}};
    const int first_order = background * kLineCandidates;
    std::int64_t limit = limit_below(share_best(share), first_order);
    // Before there is a best, nothing is dropped, and bounds of the
    // candidates' own would only cost time.
    const bool chained = line.chained && limit != kNoBound;
    if (chained) {
        bound_candidates(line, walk, background);
        CandidateSet& members = walk->classes[0][0].members;
        for (int bit = 0; bit < kLineCandidates; ++bit)
            if (walk->candidate_line[bit] >= limit) members.bits[bit >> 6] &= ~(std::uint64_t{1} << (bit & 63));
        if (!(members.bits[0] | members.bits[1])) count = 0;
    }
    int step = 0;
    for (; step < kCells && count; ++step) {
        // The walks of other threads may have found a better best since the
        // last cell; whichever best is read, it is a real candidate's.
        if (step > 0) limit = limit_below(share_best(share), first_order);
        const CellPixels& pixels = line.cells[step];
        int class_group[kLineCandidates];
        const int groups = group_classes(walk, pixels, walk->classes[which], count, class_group);
        walk->carries[walk->table ^ 1].count = 0;
        walk->won = CandidateSet{};
        // A multicolour code that leaves a candidate at or above the best
        // line error is of no use, whatever the code it would displace: the
        // candidate is dropped after the cell either way.
        // The cells after this one add at least rest_least.
        const std::int64_t cell_limit = limit - line.rest_least[step];
        std::int64_t room[kLineCandidates];
        for (int group = 0; group < groups; ++group) room[group] = 0;
        const std::int64_t* rest = chained ? walk->candidate_rest[step] : nullptr;
        for (int n = 0; n < count; ++n) {
            const CandidateClass& candidates = walk->classes[which][n];
            std::int64_t left = cell_limit - candidates.total;
            if (rest) {
                // The most that any of the class's candidates may add.
                left = 0;
                for (int half = 0; half < 2; ++half)
                    for (std::uint64_t bits = candidates.members.bits[half]; bits; bits &= bits - 1) {
                        const std::int64_t own = limit - candidates.total - rest[half * 64 + __builtin_ctzll(bits)];
                        if (own > left) left = own;
                    }
            }
            if (left > room[class_group[n]]) room[class_group[n]] = left;
        }
        walk->groups_searched += groups;
        for (int group = 0; group < groups; ++group)
            search_cell(walk, pixels, line, palette, background, group, room[group]);
        walk->table ^= 1;
        count = rest ? next_classes<true>(walk, step, walk->classes[which], count, class_group,
                                          walk->classes[which ^ 1], limit, rest)
                     : next_classes<false>(walk, step, walk->classes[which], count, class_group,
                                           walk->classes[which ^ 1], cell_limit, nullptr);
        which ^= 1;
    }
    for (int n = 0; n < count; ++n) {
        const CandidateClass& c = walk->classes[which][n];
        for (int half = 0; half < 2; ++half)
            for (std::uint64_t bits = c.members.bits[half]; bits; bits &= bits - 1) {
                const int order = candidate_order(first_order, half * 64 + __builtin_ctzll(bits));
                if (beats(c.total, order, walk->best)) {
                    walk->best = LineBest{c.total, order};
                    std::memcpy(walk->best_step_codes, c.codes, sizeof walk->best_step_codes);
                }
            }
    }
    if (count) share_offer(share, walk->best);
    return step;
}

// The walks of a line's backgrounds after the first, which the members of
// the search's team take one at a time, in `order`, until none is left.
struct LaterWalks {
    FastSearch* search;
    const PaletteColumns* palette;
    const int* order;
    int count;
};

// The walk storage of team member `member` (0: the caller).
WalkStorage* member_storage(FastSearch* search, int member) {
    return member == 0 ? &search->walk_storage : &search->team_storage[member - 1];
}

// A member's share of the later walks (a TeamTask). Each member keeps the
// best of its own walks, the caller's holding the first walk's already.
void walk_later_backgrounds(void* user, int member) {
    const LaterWalks& walks = *static_cast<const LaterWalks*>(user);
    FastSearch* search = walks.search;
    WalkStorage* walk = member_storage(search, member);
    if (member != 0) {
        walk->best = kNoLineBest;
        walk->groups_searched = 0;
    }
    for (int n = share_take(&search->share); n < walks.count; n = share_take(&search->share)) {
        const int background = walks.order[n];
        search->reach[background] = search_background(search->line, walk, &search->share, *walks.palette, background);
    }
}

// A member's share of the chain bounds of a hard line's cells (a TeamTask).
void bound_chains_of_cells(void* user, int) {
    FastSearch* search = static_cast<FastSearch*>(user);
    for (int step = share_take(&search->share); step < kCells; step = share_take(&search->share))
        bound_chains(&search->line.cells[step], search->line.terms, search->line.palette);
}

// Runs `task` on the search's team, or on the caller's thread alone where it
// has none.
void run_on_team(FastSearch* search, TeamTask task, void* user) {
    if (search->team)
        team_run(search->team, task, user);
    else
        task(user, 0);
}

// The line choice of the fast search for `line`, whose pixels are `row`, at
// the dither strength `strength` (0..kFullStrength).
LineChoice search_line(FastSearch* search, const std::int32_t* row, int line, const ErrorRow* current, int strength) {
    if (strength == 0) return nearest_line_choice(&search->nearest, row, line, search->line.palette);
    search->line.terms = strength_terms(strength);
    WalkStorage* own = &search->walk_storage;
    search->line.chained = false;
    own->groups_searched = 0;
    own->best = kNoLineBest;
    share_begin(&search->share);
    load_cells(&search->line, row, line, current);
    const PaletteColumns& palette = search->line.palette;
    for (std::uint32_t c = 0; c < kChannels; ++c)
        for (int colour = 0; colour < kPaletteSize; ++colour)
            search->line.palette_carry[c][colour] = search->line.terms.carry_share * palette.channel[c][colour];
    // The background that won the line above first: it often wins again, and
    // the sooner the best is found the more the other backgrounds drop. Then
    // the others, those that walked the most cells in the line above first,
    // ties in the order of that line.
    const int first = search->last_background;
    int order[kBackgrounds];
    int count = 0;
    for (int n = 0; n < kBackgrounds; ++n) {
        const int background = search->background_order[n];
        if (background == first) continue;
        int place = count++;
        for (; place > 0 && search->reach[order[place - 1]] < search->reach[background]; --place)
            order[place] = order[place - 1];
        order[place] = background;
    }
    search->reach[first] = search_background(search->line, own, &search->share, palette, first);
    // A hard line shows itself in the first walk: many groups per cell.
    if (own->groups_searched >= search->chain_from) {
        search->line.chained = true;
        share_begin_jobs(&search->share);
        run_on_team(search, bound_chains_of_cells, search);
    }
    // The other backgrounds, on every cheap line too: even the cheapest took
    // a third of its time with eight threads.
    share_begin_jobs(&search->share);
    LaterWalks later{search, &palette, order, count};
    run_on_team(search, walk_later_backgrounds, &later);
    // Every member kept the best of its own walks; the line's is the best of
    // those (no two tie: their places differ).
    const WalkStorage* winner = own;
    for (int member = 1; search->team && member <= team_size(search->team); ++member) {
        const WalkStorage* walk = member_storage(search, member);
        if (beats(walk->best.error, walk->best.order, winner->best)) winner = walk;
    }
    const LineBest best = winner->best;
    search->last_background = best.order / kLineCandidates;
    search->background_order[0] = first;
    std::memcpy(search->background_order + 1, order, sizeof order[0] * count);
    LineChoice choice;
    const int candidate = best.order % kLineCandidates;
    choice.colours = LineColours{best.order / kLineCandidates, candidate / kAuxiliaries, candidate % kAuxiliaries};
    for (int step = 0; step < kCells; ++step) choice.codes[cell_at_step(line, step)] = winner->best_step_codes[step];
    return choice;
}

}  // namespace
}  // namespace VICLINE_KERNEL_NAMESPACE
