// The block arithmetic that every variant of advance_rows runs where no sum can wrap.
//
// One symbol at a time, advance_rows is bound by a chain: each row needs the one before it, and
// each step is an add and then a minimum. Where no sum can wrap, the chain can be cut to one step
// per four symbols, exactly:
//
// With t = switch_cost + 1 and m = min(cross_cost, 2 * switch_cost + 1), and no wrap, one symbol
// maps a row r to new[a] = min(M[a][0] + r[0], M[a][1] + r[1]) with
//
//     kind 0: M = [[1, t], [t, m]]        kind 1: M = [[m, t], [t, 1]]
//
// (the two stay-in-the-other-state candidates r[o] + cross_cost and r[o] + 2 * switch_cost + 1
// merge into r[o] + m). That is a matrix-vector product in the (min, +) algebra, and without wrap
// integer (min, +) is associative and + distributes over min, so row i + j = P_j (x) row i, where
// P_j is the (min, +) product of the next j symbols' matrices. So a run is cut into blocks of four
// symbols; for each of the 16 patterns of four kinds the products P_1 .. P_4 are made once per
// call (BlockTables, 2 KiB); and per block only the next block's start row (P_4 times this one's)
// lies on the chain, while the block's four rows come from its start row independently.
//
// Each variant runs its blocks for as many symbols as symbols_in_blocks (below, with the argument
// why nothing wraps there) proves, and goes one symbol at a time over the rest: the last few
// symbols, and from where a sum may wrap or leave the range its minimum holds on (the x86
// variants compare signed values, so the whole range; the portable one takes the minimum from the
// sign of a difference, so below 2^62).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "costcore/recurrence.hpp"

namespace costcore::block_loop {

inline constexpr std::size_t block_size = 4;
inline constexpr std::size_t pattern_count = 16;
// The loops take the kinds of 64 symbols at a time, and each block's pattern is the next four bits.
inline constexpr std::size_t blocks_per_kind_word = 16;

// The products P_1 .. P_4 for every pattern of four kinds, laid out as the rows they make: for
// pattern p (bit b is the kind of the block's symbol b), lanes 2 * (j - 1) + a of from_cell0[p]
// and from_cell1[p] hold P_j[a][0] and P_j[a][1]. So the block's rows 1 to 4, cell by cell, are
// min(r0 + from_cell0[p][lane], r1 + from_cell1[p][lane]), where {r0, r1} is its start row.
struct BlockTables {
    alignas(32) std::array<std::array<Cost, 2 * block_size>, pattern_count> from_cell0;
    alignas(32) std::array<std::array<Cost, 2 * block_size>, pattern_count> from_cell1;
};

// Fills `tables` for these costs. Only where symbols_in_blocks allows at least one block.
void make_block_tables(BlockTables& tables, Cost cross_cost, Cost switch_cost) noexcept;

// The pattern of the four symbols from `symbols` on: bit b is the kind of symbol b.
inline unsigned block_pattern(const unsigned char* symbols) noexcept {
    unsigned pattern = 0;
    for (std::size_t b = 0; b < block_size; ++b) {
        pattern |= static_cast<unsigned>(symbol_kind(symbols[b])) << b;
    }
    return pattern;
}

// The products of the block whose pattern is the lowest four bits of `kinds`, which then move on
// to the next block's.
struct BlockProducts {
    const Cost* from0;
    const Cost* from1;
};
inline BlockProducts next_products(std::uint64_t& kinds, const BlockTables& tables) noexcept {
    const auto pattern = static_cast<std::size_t>(kinds % pattern_count);
    kinds >>= block_size;
    return {tables.from_cell0[pattern].data(), tables.from_cell1[pattern].data()};
}

// Moves {r0, r1} on to the next block's start row, P_4 times it: the only work on the chain.
inline void advance_start(Cost& r0, Cost& r1, const Cost* from0, const Cost* from1) noexcept {
    constexpr std::size_t last_row = 2 * (block_size - 1);
    const Cost next0 = std::min(r0 + from0[last_row], r1 + from1[last_row]);
    const Cost next1 = std::min(r0 + from0[last_row + 1], r1 + from1[last_row + 1]);
    r0 = next0;
    r1 = next1;
}

// The kinds of the symbols of `blocks` blocks (fewer than 16) from `symbols` on, block by block:
// where too few are left for a variant to read 64 kinds at once.
inline std::uint64_t kinds_of_blocks(const unsigned char* symbols, std::size_t blocks) noexcept {
    std::uint64_t kinds = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        kinds |= std::uint64_t{block_pattern(symbols + b * block_size)} << (block_size * b);
    }
    return kinds;
}

// --- How far the blocks may run ---------------------------------------------------------------
//
// Write t = switch_cost + 1, w = 2 * switch_cost + 1 (there and back, t + switch_cost) and
// m = min(cross_cost, w). The recurrence forms, for row i + 1, p + x for each cell p of row i and
// x one of 1, t, cross_cost and w (p + w by way of p + t). While none of them wraps, the rows are
// the exact integer minima, and with
//
//     u = max(1, t)                        d = min(1, t, cross_cost, w) = min(1, t, m)
//     X = max(1, t, cross_cost, w)         hi_i, lo_i: the larger and the smaller cell of row i
//
// the matching cell is at most p[k] + 1 and the other at most p[k] + t, so hi_(i+1) <= hi_i + u;
// every cell is a minimum of candidates, each at least lo_i + d, so lo_(i+1) >= lo_i + d. Over n
// symbols (n >= 1) every candidate of the recurrence, for rows 1 .. n, therefore lies in
//
//     [lo_0 + min(d, n * d),  hi_0 + (n - 1) * u + X]                                   (1)
//
// and by induction on the rows none wraps while (1) lies in the signed 64-bit range: that is the
// first half of the check, and it holds for the costs a block never forms too (p + cross_cost
// with a huge cross_cost would wrap and then win a minimum).
//
// The blocks form other sums: r_i[b] + P_j[a][b] for a block starting at row i, j = 1 .. B (its
// rows, and the next start row for j = B), and the entries of the tables. Every entry of a
// symbol's matrix is 1, t or m, so an entry of P_j, and every partial sum formed while making it
// (a sum of two products' entries is the cost of one path of their lengths), is a path cost of
// j symbols, in [j * d, j * max(1, t, m)]. And P_j[a][b] <= (j - 1) * u + max(u, m): follow each
// symbol's own state, at most u a symbol, and then reach a at the last one at most u (t from the
// other state, 1 or t when it matches) or m (staying where it does not match). So the blocks'
// sums over n symbols lie in
//
//     [lo_0 + min(d, n * d),  hi_0 + (n - 1) * u + max(u, m)]                           (2)
//
// and the tables' in [B * min(d, 0), B * max(1, t, m)]. A variant whose minimum holds on
// [-limit - 1, limit] may run its blocks over n symbols where (1) lies in the 64-bit range and
// (2) and the tables lie in its own. Both bounds are reached: with switch_cost 0 and every symbol
// a '1', from {h, h}, row i is {h + i, h + i} and the last p + cross_cost is the top of (1); with
// a negative cross_cost instead, row i's cell 0 is h + i * cross_cost, the bottom of (1).

// The widest range there is: the x86 variants compare signed values, so their blocks take it all.
inline constexpr std::uint64_t whole_range = std::numeric_limits<Cost>::max();

constexpr std::uint64_t magnitude(Cost value) noexcept {
    const auto bits = static_cast<std::uint64_t>(value);
    return value < 0 ? 0 - bits : bits;
}

// How many symbols, from a row whose larger cell is `high`, keep high + (n - 1) * rise + last
// at most `limit`, with rise >= 1 and last >= 1; 0 where not even one does. Unsigned: the room
// between a negative `high` and `limit` may exceed the largest cost.
constexpr std::uint64_t steps_below(std::uint64_t limit, Cost high, Cost rise, Cost last) noexcept {
    if (high > static_cast<Cost>(limit)) {
        return 0;
    }
    const std::uint64_t room = limit - static_cast<std::uint64_t>(high);
    const auto last_bits = static_cast<std::uint64_t>(last);
    return last_bits > room ? 0 : (room - last_bits) / static_cast<std::uint64_t>(rise) + 1;
}

// How many symbols, from a row whose smaller cell is `low`, keep low + min(fall, n * fall) at
// least -limit - 1, with fall <= 1; all of them where a step never goes down.
constexpr std::uint64_t steps_above(std::uint64_t limit, Cost low, Cost fall) noexcept {
    constexpr std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    const Cost bottom = -static_cast<Cost>(limit) - 1;
    if (low < bottom) {
        // Below the range already, which only a step that goes up can mend.
        const std::uint64_t short_by = static_cast<std::uint64_t>(bottom) - static_cast<std::uint64_t>(low);
        return fall >= 0 && static_cast<std::uint64_t>(fall) >= short_by ? all : 0;
    }
    return fall >= 0 ? all : (static_cast<std::uint64_t>(low) - static_cast<std::uint64_t>(bottom)) / magnitude(fall);
}

// How many of the `count` symbols from `start` on blocks of `block_symbols` symbols may take: a
// multiple of block_symbols, at most `count`, such that no candidate of the recurrence for those
// rows leaves the signed 64-bit range, and no sum of the blocks or entry or partial sum of their
// tables leaves [-limit - 1, limit] (the range where the variant's minimum holds). The rest of
// the symbols go one at a time.
constexpr std::size_t symbols_in_blocks(std::uint64_t limit, CostRow start, std::size_t count, Cost cross_cost,
                                        Cost switch_cost, std::size_t block_symbols) noexcept {
    const std::uint64_t whole_blocks = count / block_symbols * block_symbols;
    // w must be formed without overflow.
    constexpr Cost largest_switch = (std::numeric_limits<Cost>::max() - 1) / 2;
    if (whole_blocks == 0 || switch_cost > largest_switch || switch_cost < -largest_switch - 1) {
        return 0;
    }
    const Cost t = switch_cost + 1;
    const Cost w = t + switch_cost;
    const Cost m = std::min(cross_cost, w);
    const Cost u = std::max(Cost{1}, t);
    const Cost d = std::min({Cost{1}, t, m});
    const Cost table_top = std::max({Cost{1}, t, m});
    const std::uint64_t table_steps = static_cast<std::uint64_t>(block_symbols);
    if (static_cast<std::uint64_t>(table_top) > limit / table_steps ||
        (d < 0 && magnitude(d) > (limit + 1) / table_steps)) {
        return 0;
    }
    const Cost high = std::max(start.cell[0], start.cell[1]);
    const Cost low = std::min(start.cell[0], start.cell[1]);
    const std::uint64_t proven = std::min({steps_below(whole_range, high, u, std::max({Cost{1}, t, cross_cost, w})),
                                           steps_below(limit, high, u, std::max(u, m)), steps_above(limit, low, d)});
    return static_cast<std::size_t>(std::min(whole_blocks, proven / table_steps * table_steps));
}

}  // namespace costcore::block_loop
