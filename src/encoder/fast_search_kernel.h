// The body of the fast line colour search; fast_search.h explains why it is
// exact.
//
// This file is compiled twice, inside a namespace of its own each time: by
// fast_search.cpp for the baseline instruction set and by fast_search_avx2.cpp
// with AVX2, and fast_search.cpp picks one per line. The includer brings in
// the headers; this file includes nothing.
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
// best hires code, and a class is dropped once its error reaches the best
// line colours found so far.

constexpr std::int64_t kNoBound = std::numeric_limits<std::int64_t>::max();
constexpr int kCellColours = kCellCodes - kMulticolourFlag;  // 8: cell colours 0..7

// Vectors of eight and four lanes; the compiler splits them into whatever
// vector width the target has.
typedef std::int32_t Lanes8 __attribute__((vector_size(kCellColours * sizeof(std::int32_t))));
typedef std::int32_t Lanes4 __attribute__((vector_size(4 * sizeof(std::int32_t))));
typedef std::int64_t Masks4 __attribute__((vector_size(4 * sizeof(std::int64_t))));
typedef double Doubles4 __attribute__((vector_size(4 * sizeof(double))));

// Operations on four doubles, each a single instruction where the vector unit
// has one. Vectors go by reference: passing or returning them by value would
// tie the code to one vector width.
inline void set_min(Doubles4& x, const Doubles4& y) {
#if defined(__AVX2__)
    x = reinterpret_cast<Doubles4>(_mm256_min_pd(reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(y)));
#else
    x = x < y ? x : y;
#endif
}

inline void set_max(Doubles4& x, const Doubles4& y) {
#if defined(__AVX2__)
    x = reinterpret_cast<Doubles4>(_mm256_max_pd(reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(y)));
#else
    x = x > y ? x : y;
#endif
}

// Clamps every lane to [low, high].
inline void clamp_doubles(Doubles4& v, const Doubles4& low, const Doubles4& high) {
    set_max(v, low);
    set_min(v, high);
}

// Conversions between four whole numbers and four doubles.
inline void to_doubles(const Lanes4& v, Doubles4& out) {
#if defined(__AVX2__)
    out = reinterpret_cast<Doubles4>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(v)));
#else
    out = __builtin_convertvector(v, Doubles4);
#endif
}

inline Lanes4 to_lanes(const Doubles4& v) {
#if defined(__AVX2__)
    return reinterpret_cast<Lanes4>(_mm256_cvttpd_epi32(reinterpret_cast<__m256d>(v)));
#else
    return __builtin_convertvector(v, Lanes4);
#endif
}

// A lower bound, over every value the pair's first pixel may take, on
// d1^2 + d2^2 in one channel of a pair that takes the palette value p, where
// d1 is the first pixel's error and d2 the second's.
//
// The first pixel is clamped, so d1 lies in [-p, 65535 - p]. The second
// pixel's own entry e2 is fixed for the line and it sees seven sixteenths of
// d1, so before its clamp its error lies in [b + k d1, a + k d1] with k = 7/16,
// a = s + (e2 + 8) / 16, b = s + (e2 - 7) / 16 and s = l2 - p; its clamp
// keeps d2 within [-p, 65535 - p]. So left of u = -a / k the error d2 is
// negative and |d2| is at least the smaller of -(a + k d1) and p; right of
// z = -b / k it is positive and at least the smaller of b + k d1 and
// 65535 - p; in between it may be 0. The minimum is taken over real d1, which
// can only lie below the true one. Four palette values go side by side, each
// region worked out whole and left out where it is empty.
constexpr double kShare = 7.0 / 16.0;

// The least of d^2 + (c + k d)^2 for d in [from, to].
inline void quadratic_least(const Doubles4& c, const Doubles4& from, const Doubles4& to, Doubles4& least) {
    Doubles4 d = -kShare * c / (1.0 + kShare * kShare);
    clamp_doubles(d, from, to);
    const Doubles4 second = c + kShare * d;
    least = d * d + second * second;
}

// The least of d^2 for d in [from, to].
inline void square_least(const Doubles4& from, const Doubles4& to, Doubles4& least) {
    Doubles4 d = {};
    clamp_doubles(d, from, to);
    least = d * d;
}

// The least over a region of d1, or infinity where the region is empty.
inline void region_least(const Doubles4& from, const Doubles4& to, const Doubles4& value, Doubles4& least) {
    const Doubles4 infinite = Doubles4{} + std::numeric_limits<double>::infinity();
    set_min(least, from <= to ? value : infinite);
}

// The least over a region beside the middle one, where |d2| is at least
// |c + k d1| or the clamp's limit, whose square is `cap`.
inline void outer_region_least(const Doubles4& c, const Doubles4& from, const Doubles4& to, const Doubles4& cap,
                               Doubles4& least) {
    Doubles4 quadratic, square;
    quadratic_least(c, from, to, quadratic);
    square_least(from, to, square);
    square += cap;
    set_min(square, quadratic);
    region_least(from, to, square, least);
}

inline void pair_channel_bounds(std::int32_t l2, std::int32_t e2, const Doubles4& p, Doubles4& bound) {
    const Doubles4 s = static_cast<double>(l2) - p;
    const Doubles4 a = s + (e2 + 8.0) / 16.0, b = s + (e2 - 7.0) / 16.0;
    const Doubles4 u = -a / kShare, z = -b / kShare;
    const Doubles4 first_low = -p, first_high = kLinearMax - p;  // the range of d1
    bound = Doubles4{} + std::numeric_limits<double>::infinity();
    // Left of u, between u and z, right of z.
    Doubles4 left_to = first_high, middle_from = first_low, middle_to = first_high, right_from = first_low;
    set_min(left_to, u);
    set_max(middle_from, u);
    set_min(middle_to, z);
    set_max(right_from, z);
    outer_region_least(a, first_low, left_to, p * p, bound);
    Doubles4 middle;
    square_least(middle_from, middle_to, middle);
    region_least(middle_from, middle_to, middle, bound);
    outer_region_least(b, right_from, first_high, first_high * first_high, bound);
}

// The same for one palette value.
inline double pair_channel_bound(std::int32_t l2, std::int32_t e2, std::int32_t p) {
    const Doubles4 none = {};
    Doubles4 bound;
    pair_channel_bounds(l2, e2, none + static_cast<double>(p), bound);
    return bound[0];
}

// Fills pair_bound for every pair after the first and every colour of a
// cell, and the least of it over every set of colours.
void bound_pairs(CellPixels* pixels) {
    for (int pair = 1; pair < kPairs; ++pair) {
        const std::int32_t* l2 = pixels->linear[2 * pair + 1];
        const std::int32_t* e2 = pixels->entry[2 * pair + 1];
        for (int quarter = 0; quarter < kPaletteSize; quarter += 4) {
            Doubles4 total = {};
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                Doubles4 p, bound;
                for (int lane = 0; lane < 4; ++lane) p[lane] = LinearPalette[quarter + lane][c];
                pair_channel_bounds(l2[c], e2[c], p, bound);
                total += kDistanceWeights[c] * bound;
            }
            // A margin far wider than any rounding of the sum above.
            for (int lane = 0; lane < 4; ++lane)
                pixels->pair_bound[pair][quarter + lane] = static_cast<std::int64_t>(total[lane] * (1.0 - 1e-9));
        }
        for (int half = 0; half < 2; ++half) {
            // The sets that hold colour `bit` as their highest are those
            // without it, plus it: one pass over a run of the table each.
            std::int64_t* least = pixels->pair_least[pair][half];
            least[0] = kNoBound;
            for (int bit = 0; bit < kHalfColours; ++bit) {
                const std::int64_t bound = pixels->pair_bound[pair][half * kHalfColours + bit];
                const unsigned from = 1u << bit;
                for (unsigned set = 0; set < from; ++set)
                    least[from + set] = least[set] < bound ? least[set] : bound;
            }
        }
    }
}

// A lower bound on the error of the pairs after `pair` for triples that use
// only the colours in `colours`.
inline std::int64_t later_pairs_bound(const CellPixels& pixels, int pair, unsigned colours) {
    std::int64_t total = 0;
    for (int later = pair + 1; later < kPairs; ++later)
        total += std::min(pixels.pair_least[later][0][colours & (kHalfSets - 1)],
                          pixels.pair_least[later][1][colours >> kHalfColours]);
    return total;
}

void load_cells(FastSearch* search, RowTable linear, int line, const ErrorRow* current) {
    const int direction = line_direction(line);
    const std::int32_t* row = linear_row(linear, static_cast<std::uint32_t>(line));
    for (int step = 0; step < kCells; ++step) {
        const int cell = direction > 0 ? step : kCells - 1 - step;
        CellPixels& pixels = search->cells[step];
        for (int visit = 0; visit < kCellWidth; ++visit) {
            const int column = cell * kCellWidth + (direction > 0 ? visit : kCellWidth - 1 - visit);
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                pixels.linear[visit][c] = row[kChannels * column + c];
                pixels.entry[visit][c] = current->entry[column + 1][c];
            }
        }
        bound_pairs(&pixels);
    }
}

// The pair errors of one node against all sixteen colours, and the carry
// each colour hands to the next pair.
struct PairResults {
    double error[kPaletteSize];
    std::int32_t carry[kChannels][kPaletteSize];
};

// The palette by channel, for loops over the sixteen colours.
struct PaletteColumns {
    std::int32_t channel[kChannels][kPaletteSize];
};

PaletteColumns palette_columns() {
    PaletteColumns columns;
    for (int colour = 0; colour < kPaletteSize; ++colour)
        for (std::uint32_t c = 0; c < kChannels; ++c) columns.channel[c][colour] = LinearPalette[colour][c];
    return columns;
}

// Lanes 4q .. 4q + 3 of eight.
inline Lanes4 lanes_quarter(const Lanes8& v, int quarter) {
    Lanes4 part;
    std::memcpy(&part, reinterpret_cast<const char*>(&v) + quarter * sizeof part, sizeof part);
    return part;
}

// Clamps every lane to 0..65535 with shifts and masks, which every vector unit
// has. Vectors go by reference: passing them by value would tie the code to
// one vector width.
template <class Lanes>
inline void clamp_lanes(Lanes& v, const Lanes& top) {
    v &= ~(v >> 31);
    v -= top;
    v = (v & (v >> 31)) + top;
}

// Pair errors are whole numbers far below 2^53, so double arithmetic is
// exact in any order. The sixteen colours go eight at a time, few enough
// that every vector stays in a register.
void evaluate_pair(const std::int32_t* v1, const std::int32_t* linear2, const std::int32_t* entry2,
                   const PaletteColumns& palette, PairResults* results) {
    const Lanes8 zero = {}, top = zero + kLinearMax;
    const Lanes8 first_r = zero + v1[0], first_g = zero + v1[1], first_b = zero + v1[2];
    const Lanes8 entry_r = zero + (entry2[0] + 8), entry_g = zero + (entry2[1] + 8), entry_b = zero + (entry2[2] + 8);
    const Lanes8 second_r = zero + linear2[0], second_g = zero + linear2[1], second_b = zero + linear2[2];
#pragma GCC unroll 2
    for (int half = 0; half < kPaletteSize; half += kCellColours) {
        Lanes8 pr, pg, pb;
        std::memcpy(&pr, palette.channel[0] + half, sizeof pr);
        std::memcpy(&pg, palette.channel[1] + half, sizeof pg);
        std::memcpy(&pb, palette.channel[2] + half, sizeof pb);
        const Lanes8 fr = first_r - pr, fg = first_g - pg, fb = first_b - pb;
        Lanes8 sr = second_r + ((entry_r + 7 * fr) >> 4);
        Lanes8 sg = second_g + ((entry_g + 7 * fg) >> 4);
        Lanes8 sb = second_b + ((entry_b + 7 * fb) >> 4);
        clamp_lanes(sr, top);
        clamp_lanes(sg, top);
        clamp_lanes(sb, top);
        sr -= pr;
        sg -= pg;
        sb -= pb;
        const Lanes8 cr = 7 * sr, cg = 7 * sg, cb = 7 * sb;
        std::memcpy(results->carry[0] + half, &cr, sizeof cr);
        std::memcpy(results->carry[1] + half, &cg, sizeof cg);
        std::memcpy(results->carry[2] + half, &cb, sizeof cb);
#pragma GCC unroll 2
        for (int quarter = 0; quarter < 2; ++quarter) {
            Doubles4 dfr, dfg, dfb, dsr, dsg, dsb;
            to_doubles(lanes_quarter(fr, quarter), dfr);
            to_doubles(lanes_quarter(fg, quarter), dfg);
            to_doubles(lanes_quarter(fb, quarter), dfb);
            to_doubles(lanes_quarter(sr, quarter), dsr);
            to_doubles(lanes_quarter(sg, quarter), dsg);
            to_doubles(lanes_quarter(sb, quarter), dsb);
            const Doubles4 error = kDistanceWeights[0] * (dfr * dfr + dsr * dsr) +
                                   kDistanceWeights[1] * (dfg * dfg + dsg * dsg) +
                                   kDistanceWeights[2] * (dfb * dfb + dsb * dsb);
            std::memcpy(results->error + half + 4 * quarter, &error, sizeof error);
        }
    }
}

// The pair errors of a node, ready to be compared with each other and with
// what is left of the bound; each comparison gives a mask of colours.
struct PairOrder {
    const double* error;
#if defined(__AVX2__)
    __m256d quarter[4];
#endif
};

PairOrder pair_order(const double* error) {
    PairOrder order;
    order.error = error;
#if defined(__AVX2__)
    for (int q = 0; q < 4; ++q) order.quarter[q] = _mm256_loadu_pd(error + 4 * q);
#endif
    return order;
}

// The colours among the first `kColours` whose pair error is strictly below
// `value` (or, for kAbove, strictly above it).
template <bool kAbove, int kColours>
inline unsigned colours_compared(const PairOrder& order, double value) {
#if defined(__AVX2__)
    constexpr int kPredicate = kAbove ? _CMP_GT_OQ : _CMP_LT_OQ;
    const __m256d x = _mm256_set1_pd(value);
    unsigned bits = 0;
#pragma GCC unroll 4
    for (int q = 0; q < kColours / 4; ++q)
        bits |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(order.quarter[q], x, kPredicate))) << (4 * q);
    return bits;
#else
    unsigned bits = 0;
    for (int y = 0; y < kColours; ++y)
        bits |= static_cast<unsigned>(kAbove ? order.error[y] > value : order.error[y] < value) << y;
    return bits;
#endif
}

inline unsigned colours_below(const PairOrder& order, double value) {
    return colours_compared<false, kPaletteSize>(order, value);
}
// Only the first eight colours can be cell colours or borders.
inline unsigned row_colours_above(const PairOrder& order, double value) {
    return colours_compared<true, kCellColours>(order, value);
}

// The eight hires codes of a cell from one carry: lane c is cell colour c.
struct HiresResults {
    double error[kCellColours];
    std::int32_t carry[kChannels][kCellColours];
};

// All eight hires codes side by side, each pixel choosing between the
// background and its lane's cell colour, the background winning ties. The
// lanes go four at a time, a width at which comparisons and blends of doubles
// stay in vector registers; the channels are written out so that every vector
// stays in a register too. Every value is a whole number far below 2^53, so
// the double arithmetic is exact.
void evaluate_hires(const CellPixels& pixels, const std::int32_t* carry_in, int background,
                    const PaletteColumns& palette, HiresResults* results) {
    // Each pixel waits for the carry of the one before, so both halves of
    // the lanes go through the same loop: two independent chains.
    constexpr int kHalves = kCellColours / 4;
    const Lanes4 zero = {};
    const Doubles4 none = {}, top = none + kLinearMax;
    const double back_r = palette.channel[0][background], back_g = palette.channel[1][background],
                 back_b = palette.channel[2][background];
    Doubles4 cell_r[kHalves], cell_g[kHalves], cell_b[kHalves], total[kHalves];
    Lanes4 carry_r[kHalves], carry_g[kHalves], carry_b[kHalves];
    for (int half = 0; half < kHalves; ++half) {
        Lanes4 lanes_r, lanes_g, lanes_b;
        std::memcpy(&lanes_r, palette.channel[0] + 4 * half, sizeof lanes_r);
        std::memcpy(&lanes_g, palette.channel[1] + 4 * half, sizeof lanes_g);
        std::memcpy(&lanes_b, palette.channel[2] + 4 * half, sizeof lanes_b);
        to_doubles(lanes_r, cell_r[half]);
        to_doubles(lanes_g, cell_g[half]);
        to_doubles(lanes_b, cell_b[half]);
        carry_r[half] = zero + carry_in[0];
        carry_g[half] = zero + carry_in[1];
        carry_b[half] = zero + carry_in[2];
        total[half] = none;
    }
    for (int visit = 0; visit < kCellWidth; ++visit) {
        const std::int32_t* linear = pixels.linear[visit];
        const std::int32_t* entry = pixels.entry[visit];
#pragma GCC unroll 2
        for (int half = 0; half < kHalves; ++half) {
            // The adjusted value, clamped to 0..65535 as a double.
            Doubles4 vr, vg, vb;
            to_doubles(linear[0] + ((entry[0] + 8 + carry_r[half]) >> 4), vr);
            to_doubles(linear[1] + ((entry[1] + 8 + carry_g[half]) >> 4), vg);
            to_doubles(linear[2] + ((entry[2] + 8 + carry_b[half]) >> 4), vb);
            clamp_doubles(vr, none, top);
            clamp_doubles(vg, none, top);
            clamp_doubles(vb, none, top);
            const Doubles4 br = vr - back_r, bg = vg - back_g, bb = vb - back_b;
            const Doubles4 cr = vr - cell_r[half], cg = vg - cell_g[half], cb = vb - cell_b[half];
            const Doubles4 to_background =
                kDistanceWeights[0] * (br * br) + kDistanceWeights[1] * (bg * bg) + kDistanceWeights[2] * (bb * bb);
            const Doubles4 to_cell =
                kDistanceWeights[0] * (cr * cr) + kDistanceWeights[1] * (cg * cg) + kDistanceWeights[2] * (cb * cb);
            const Masks4 take_cell = to_cell < to_background;
            total[half] += take_cell ? to_cell : to_background;
            carry_r[half] = to_lanes(7.0 * (take_cell ? cr : br));
            carry_g[half] = to_lanes(7.0 * (take_cell ? cg : bg));
            carry_b[half] = to_lanes(7.0 * (take_cell ? cb : bb));
        }
    }
    for (int half = 0; half < kHalves; ++half) {
        std::memcpy(results->error + 4 * half, &total[half], sizeof total[half]);
        std::memcpy(results->carry[0] + 4 * half, &carry_r[half], sizeof carry_r[half]);
        std::memcpy(results->carry[1] + 4 * half, &carry_g[half], sizeof carry_g[half]);
        std::memcpy(results->carry[2] + 4 * half, &carry_b[half], sizeof carry_b[half]);
    }
}

constexpr std::uint64_t kAllCellColours = 0x0101010101010101u;  // one bit per byte: row (c, 0) for every c

// kSpreadRows[m] holds row (c, 0) for each cell colour c in the mask m.
constexpr std::array<std::uint64_t, 1u << kCellColours> spread_table() {
    std::array<std::uint64_t, 1u << kCellColours> table{};
    for (unsigned mask = 0; mask < (1u << kCellColours); ++mask)
        for (int c = 0; c < kCellColours; ++c)
            if (mask >> c & 1) table[mask] |= std::uint64_t{1} << (c * kBorders);
    return table;
}
constexpr std::array<std::uint64_t, 1u << kCellColours> kSpreadRows = spread_table();

struct TrieContext {
    FastSearch* search;
    const CellPixels* pixels;
    const PaletteColumns* palette;
    int background;
    std::int64_t bound;  // the group's best hires error: a multicolour code must beat it
};

// The (cell colour, border, auxiliary) triples that reach one node of the
// pair trie: bit 8c + b of column[a] is cell colour c with candidate (b, a).
// Only the filled columns, those that hold triples, are ever written or read;
// the node goes with them and with the union of their rows.
struct TrieNode {
    std::uint64_t column[kAuxiliaries];
    unsigned filled;
    std::uint64_t present;
};

constexpr int row_bit(int cell_colour, int border) { return cell_colour * kBorders + border; }

// The cell colours and borders of the rows in `rows`, as a colour mask.
inline unsigned row_colours(std::uint64_t rows) {
    std::uint64_t borders = rows;
    borders |= borders >> 32;
    borders |= borders >> 16;
    borders |= borders >> 8;
    // Bit c of cell_colours: byte c of rows is not empty.
    std::uint64_t bytes = rows | rows >> 4;
    bytes |= bytes >> 2;
    bytes |= bytes >> 1;
    bytes &= kAllCellColours;
    const auto cell_colours = static_cast<unsigned>((bytes * 0x0102040810204080u) >> 56);
    return (static_cast<unsigned>(borders) & 0xFFu) | cell_colours;
}

// Stores a carry for the next cell and gives its number.
inline std::uint16_t keep_carry(FastSearch* search, const std::int32_t* carry) {
    CarryTable& table = search->carries[search->table ^ 1];
    std::memcpy(table.carry[table.count], carry, sizeof table.carry[table.count]);
    return table.count++;
}

inline bool in_set(const CandidateSet& set, int bit) { return set.bits[bit >> 6] >> (bit & 63) & 1; }

void multicolour_leaf(FastSearch* search, const TrieNode& node, std::int64_t error, const std::int32_t* carry) {
    int kept = -1;  // the number of this leaf's carry, once some candidate takes it
    for (unsigned columns = node.filled; columns; columns &= columns - 1) {
        const int auxiliary = __builtin_ctz(columns);
        for (std::uint64_t bits = node.column[auxiliary]; bits; bits &= bits - 1) {
            const int row = __builtin_ctzll(bits);
            const int candidate = auxiliary * kBorders + row % kBorders;
            const int code = kMulticolourFlag + row / kBorders;
            if (!in_set(search->won, candidate) || error < search->cell_error[candidate] ||
                (error == search->cell_error[candidate] && code < search->cell_code[candidate])) {
                search->won.bits[candidate >> 6] |= std::uint64_t{1} << (candidate & 63);
                search->cell_error[candidate] = error;
                search->cell_code[candidate] = static_cast<std::uint8_t>(code);
                if (kept < 0) kept = keep_carry(search, carry);
                search->cell_carry_of[candidate] = static_cast<std::uint16_t>(kept);
            }
        }
    }
}

#if defined(__AVX2__)
// Lane masks for four columns at a time: entry n keeps lane q when bit q of n
// is set.
constexpr std::int64_t kLaneKeep[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},   {0, 0, -1, 0},   {-1, 0, -1, 0},
    {0, -1, -1, 0}, {-1, -1, -1, 0}, {0, 0, 0, -1},   {-1, 0, 0, -1},   {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};
#endif

// Fills `child` with the given rows of the kept columns of `node` (which
// must be filled there), with its filled columns and the union of its rows.
inline void keep_rows(const TrieNode& node, unsigned kept, std::uint64_t rows, TrieNode* child) {
#if defined(__AVX2__)
    // Without branches: the columns that are not kept come out empty.
    const __m256i wanted = _mm256_set1_epi64x(static_cast<long long>(rows)), zero = _mm256_setzero_si256();
    __m256i any = zero;
    unsigned empty = 0;
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneKeep[kept >> (4 * q) & 15]));
        const __m256i columns = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(node.column + 4 * q));
        const __m256i taken = _mm256_and_si256(_mm256_and_si256(columns, wanted), keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(child->column + 4 * q), taken);
        any = _mm256_or_si256(any, taken);
        empty |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(taken, zero))))
                 << (4 * q);
    }
    const __m128i half = _mm_or_si128(_mm256_castsi256_si128(any), _mm256_extracti128_si256(any, 1));
    child->present = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(half, _mm_unpackhi_epi64(half, half))));
    child->filled = ~empty & 0xFFFFu;
#else
    child->filled = 0;
    child->present = 0;
    for (unsigned columns = kept; columns; columns &= columns - 1) {
        const int auxiliary = __builtin_ctz(columns);
        const std::uint64_t taken = node.column[auxiliary] & rows;
        child->column[auxiliary] = taken;
        child->filled |= static_cast<unsigned>(taken != 0) << auxiliary;
        child->present |= taken;
    }
#endif
}

// Pair `pair` of the cell for the triples of `node`, which all reach it with
// `carry` and `error` so far. A triple takes the first of background, cell
// colour, border, auxiliary with the smallest pair error, so it takes colour x
// when every one of its four colours is at least as bad as x and each one
// that is exactly as bad comes after x's first place. Only the viable colours
// get a child, each built from a few row and column masks:
// - x the background: rows whose cell colour and border are not better,
//   in the columns that are not better;
// - x the cell colour: rows (x, b) with b not better, in those columns;
// - x the border: rows (c, x) with c worse, in those columns;
// - x the auxiliary: rows whose cell colour and border are both worse, in
//   column x.
// Apart from the background, x must also be strictly better than it.
// The pair is a template argument so that each depth of the trie is its own
// function, with its offsets and its count of later pairs fixed; past the
// last pair the node is a leaf.
template <int pair>
void multicolour_node(const TrieContext& context, const std::int32_t* carry, std::int64_t error,
                      const TrieNode& node);

template <>
void multicolour_node<kPairs>(const TrieContext& context, const std::int32_t* carry, std::int64_t error,
                              const TrieNode& node) {
    multicolour_leaf(context.search, node, error, carry);
}

template <int pair>
void multicolour_node(const TrieContext& context, const std::int32_t* carry, std::int64_t error,
                      const TrieNode& node) {
    const CellPixels& pixels = *context.pixels;
    const int first = 2 * pair, second = first + 1;
    std::int32_t v1[kChannels];
    for (std::uint32_t c = 0; c < kChannels; ++c)
        v1[c] = adjusted_value(pixels.linear[first][c], pixels.entry[first][c] + carry[c]);
    PairResults results;
    evaluate_pair(v1, pixels.linear[second], pixels.entry[second], *context.palette, &results);
    const double* pair_error = results.error;

    const PairOrder order = pair_order(pair_error);
    const unsigned filled = node.filled;
    // The colours that the triples here can still take.
    const unsigned usable = 1u << context.background | row_colours(node.present) | filled;
    // A colour is worth following only if the pairs after this one, at their
    // least, still leave the path below the bound.
    const std::int64_t later = later_pairs_bound(pixels, pair, usable);
    unsigned viable = colours_below(order, static_cast<double>(context.bound - error - later)) & usable;
    if (!viable) return;
    // Every triple has the background first, so a colour no better than it
    // is never taken.
    const int background = context.background;
    viable &= colours_below(order, pair_error[background]) | 1u << background;
    for (unsigned bits = viable; bits; bits &= bits - 1) {
        const int colour = __builtin_ctz(bits);
        const double own = pair_error[colour];
        const unsigned better = colours_below(order, own);
        // Every triple here lies in a filled column; one that is better
        // than this colour takes its own.
        const unsigned kept = filled & ~better;
        if (!kept) continue;
        const unsigned not_better = ~better & 0xFFu;
        // The rows that take this colour in every kept column, and those
        // that take it only in its own column.
        std::uint64_t rows, own_rows = 0;
        if (colour == background) {
            rows = kSpreadRows[not_better] * not_better;
        } else {
            const unsigned worse_rows = row_colours_above(order, own);
            rows = colour < kCellColours
                       ? std::uint64_t{not_better} << row_bit(colour, 0) | kSpreadRows[worse_rows] << colour
                       : 0;
            if (filled >> colour & 1) own_rows = kSpreadRows[worse_rows] * worse_rows;
        }
        if (!(rows & node.present) && !(own_rows && (own_rows & node.column[colour]))) continue;
        TrieNode child;
        keep_rows(node, kept, rows, &child);
        if (own_rows) {
            // The auxiliary's own column is filled here, and so kept.
            const std::uint64_t taken = node.column[colour] & own_rows;
            child.column[colour] |= taken;
            child.filled |= static_cast<unsigned>(taken != 0) << colour;
            child.present |= taken;
        }
        if (!child.filled) continue;
        const std::int32_t carry_out[kChannels] = {results.carry[0][colour], results.carry[1][colour],
                                                   results.carry[2][colour]};
        multicolour_node<pair + 1>(context, carry_out, error + static_cast<std::int64_t>(own), child);
    }
}

// Groups the classes by what the next cell sees of their carry: the adjusted
// value of its first pixel. Carries that round or clamp alike give the same
// cell results. Gives the number of groups, and each class's in `class_group`.
int group_classes(FastSearch* search, const CellPixels& pixels, const CandidateClass* classes, int count,
                  int* class_group) {
    // Classes share few carries, each stored once, so the first-pixel value is
    // worked out once per carry.
    const CarryTable& table = search->carries[search->table];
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
                key = key << 16 |
                      static_cast<std::uint64_t>(adjusted_value(pixels.linear[0][c], pixels.entry[0][c] + carry[c]));
            group = 0;
            while (group < groups && search->group_key[group] != key) ++group;
            if (group == groups) {
                search->group_key[group] = key;
                search->group_carry[group] = static_cast<std::uint16_t>(number);
                search->group_members[group] = CandidateSet{};
                ++groups;
            }
            carry_group[number] = group;
        }
        class_group[n] = group;
        for (int half = 0; half < 2; ++half) search->group_members[group].bits[half] |= classes[n].members.bits[half];
    }
    return groups;
}

// Tries every code of the cell for the candidates of `group`: the best hires
// code for all of them, then the multicolour codes that beat it.
void search_cell(FastSearch* search, const CellPixels& pixels, const PaletteColumns& palette, int background,
                 int group) {
    const std::int32_t* carry = search->carries[search->table].carry[search->group_carry[group]];
    HiresResults hires;
    evaluate_hires(pixels, carry, background, palette, &hires);
    int best_code = 0;
    for (int colour = 1; colour < kCellColours; ++colour)
        if (hires.error[colour] < hires.error[best_code]) best_code = colour;
    const auto best = static_cast<std::int64_t>(hires.error[best_code]);
    const std::int32_t best_carry[kChannels] = {hires.carry[0][best_code], hires.carry[1][best_code],
                                                hires.carry[2][best_code]};
    search->group_error[group] = best;
    search->group_code[group] = static_cast<std::uint8_t>(best_code);
    search->group_carry_of[group] = keep_carry(search, best_carry);
    // Every candidate of the group, with every cell colour: byte a of the
    // set holds the borders that go with auxiliary a.
    TrieNode root;
    root.filled = 0;
    root.present = 0;
    const CandidateSet& members = search->group_members[group];
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bytes = members.bits[half];
        for (int auxiliary = half * 8; auxiliary < half * 8 + 8; ++auxiliary, bytes >>= 8) {
            const std::uint64_t rows = kAllCellColours * (bytes & 0xFFu);
            root.column[auxiliary] = rows;
            root.filled |= static_cast<unsigned>(rows != 0) << auxiliary;
            root.present |= rows;
        }
    }
    const TrieContext context{search, &pixels, &palette, background, best};
    multicolour_node<0>(context, carry, 0, root);
}

// The best line colours so far, compared as (error, place in the literal
// search order) so that a tie still goes to the candidate tried first there.
struct LineBest {
    std::int64_t error;
    int order;  // background * 128 + border * 16 + auxiliary
};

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
int add_to_class(CandidateClass* next, int first, int count, const CandidateClass& old, int step,
                 std::int64_t total, std::uint16_t carry_of, std::uint8_t code, const CandidateSet& members) {
    int n = first;
    while (n < count && !(next[n].total == total && next[n].carry_of == carry_of && next[n].codes[step] == code))
        ++n;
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
// candidates that can no longer beat `best` (errors only grow); gives the
// number of classes left in `next`.
int next_classes(FastSearch* search, int step, const CandidateClass* classes, int count, const int* class_group,
                 CandidateClass* next, const LineBest& best) {
    // The best so far comes from an earlier background, so it also wins a
    // tie with every candidate of this one.
    int made = 0;
    for (int n = 0; n < count; ++n) {
        const CandidateClass& old = classes[n];
        const int group = class_group[n];
        const int first = made;
        const CandidateSet hires{
            {old.members.bits[0] & ~search->won.bits[0], old.members.bits[1] & ~search->won.bits[1]}};
        const std::int64_t hires_total = old.total + search->group_error[group];
        if ((hires.bits[0] | hires.bits[1]) && hires_total < best.error)
            made = add_to_class(next, first, made, old, step, hires_total, search->group_carry_of[group],
                                search->group_code[group], hires);
        for (int half = 0; half < 2; ++half)
            for (std::uint64_t bits = old.members.bits[half] & search->won.bits[half]; bits; bits &= bits - 1) {
                const int bit = half * 64 + __builtin_ctzll(bits);
                const std::int64_t total = old.total + search->cell_error[bit];
                if (total >= best.error) continue;
                CandidateSet one{};
                one.bits[half] = std::uint64_t{1} << (bit & 63);
                made = add_to_class(next, first, made, old, step, total, search->cell_carry_of[bit],
                                    search->cell_code[bit], one);
            }
    }
    return made;
}

// Walks the line with every candidate of `background`, dropping each as soon
// as it can no longer beat `best`, and makes the best survivor the new best.
void search_background(FastSearch* search, const PaletteColumns& palette, int background, LineBest* best) {
    // Every candidate starts the line with no error and no carry.
    search->table = 0;
    search->carries[0].count = 1;
    std::memset(search->carries[0].carry[0], 0, sizeof search->carries[0].carry[0]);
    int which = 0, count = 1;
    search->classes[0][0] = CandidateClass{0, {{~std::uint64_t{0}, ~std::uint64_t{0}}}, 0, {}};
    const int first_order = background * kLineCandidates;
    for (int step = 0; step < kCells && count; ++step) {
        const CellPixels& pixels = search->cells[step];
        int class_group[kLineCandidates];
        const int groups = group_classes(search, pixels, search->classes[which], count, class_group);
        search->carries[search->table ^ 1].count = 0;
        search->won = CandidateSet{};
        for (int group = 0; group < groups; ++group) search_cell(search, pixels, palette, background, group);
        search->table ^= 1;
        count = next_classes(search, step, search->classes[which], count, class_group, search->classes[which ^ 1],
                             *best);
        which ^= 1;
    }
    for (int n = 0; n < count; ++n) {
        const CandidateClass& c = search->classes[which][n];
        for (int half = 0; half < 2; ++half)
            for (std::uint64_t bits = c.members.bits[half]; bits; bits &= bits - 1) {
                const int order = candidate_order(first_order, half * 64 + __builtin_ctzll(bits));
                if (beats(c.total, order, *best)) {
                    *best = LineBest{c.total, order};
                    std::memcpy(search->best_step_codes, c.codes, sizeof search->best_step_codes);
                }
            }
    }
}

LineColours line_colours(FastSearch* search, RowTable linear, int line, const ErrorRow* current) {
    load_cells(search, linear, line, current);
    const PaletteColumns palette = palette_columns();
    LineBest best{kNoBound, kBackgrounds * kLineCandidates};
    for (int background = 0; background < kBackgrounds; ++background)
        search_background(search, palette, background, &best);
    for (int step = 0; step < kCells; ++step)
        search->line_codes[line_direction(line) > 0 ? step : kCells - 1 - step] = search->best_step_codes[step];
    const int candidate = best.order % kLineCandidates;
    return LineColours{best.order / kLineCandidates, candidate / kAuxiliaries, candidate % kAuxiliaries};
}
