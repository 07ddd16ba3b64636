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
// Why nothing wraps: let S = max(1, |cross_cost|, |2 * switch_cost + 1|). Every entry of M is 1,
// t or m, and |t| <= S and |m| <= S, so every entry of P_j, and every partial sum formed while
// making it, is at most j * S in magnitude. A row i of the recurrence is at most
// start_bound + i * S (start_bound: the larger magnitude in row 0), so every candidate for row
// i + j, row i's cell plus an entry of P_j, is at most start_bound + (i + j) * S. sums_stay_in_range
// proves start_bound + count * S within range, so that holds for every row up to `count`: no
// candidate is formed for a row past `count` (the last count % 4 symbols go one at a time), and the
// tables are made only when the check has passed for count >= 4, which bounds 4 * S too.
//
// Each variant runs its blocks where its minimum holds for every candidate (the x86 variants
// compare signed values, so the whole range; the portable one takes the minimum from the sign of a
// difference, so below 2^62), and goes one symbol at a time over the rest: a call whose sums may
// wrap, the last count % 4 symbols, and for the portable variant sums that may reach 2^62.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "advance_rows.hpp"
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

// The tables for these costs. Only where sums_stay_in_range holds for at least four steps.
BlockTables make_block_tables(Cost cross_cost, Cost switch_cost) noexcept;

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

// How many of the `count` symbols from `start` on a variant's blocks take: all whole blocks where
// no candidate for them can exceed `limit` in magnitude (the variant's minimum holds up to it),
// else none.
constexpr std::size_t symbols_in_blocks(std::uint64_t limit, CostRow start, std::size_t count, Cost cross_cost,
                                        Cost switch_cost) noexcept {
    const std::size_t whole_blocks = count / block_size * block_size;
    return whole_blocks != 0 && sums_stay_within(limit, start, count, cross_cost, switch_cost) ? whole_blocks : 0;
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

}  // namespace costcore::block_loop
