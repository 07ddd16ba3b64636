// The pieces that every variant of advance_rows is built from.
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
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "costcore/cpu_features.hpp"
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

// Writes rows[1 .. 4 * blocks] from rows[0], four symbols a step; every variant's writes the same
// rows.
using BlockLoop = void(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                       const BlockTables& tables) noexcept;

// The kinds of the 64 symbols from `symbols` on, bit i for symbol i.
using KindReader = std::uint64_t(const unsigned char* symbols) noexcept;

// Writes the rows of `count` blocks (at most 16) from `out` on, after `start`, the blocks' patterns
// in `kinds`, four bits each, the lowest first; returns the last row written.
using BlockRun = CostRow(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                         const BlockTables& tables) noexcept;

// A BlockLoop from a variant's reading of kinds and its run of blocks: 64 symbols' kinds at a
// time, and the last fewer than sixteen blocks' kinds one block at a time.
template <KindReader* read_kinds, BlockRun* run>
void blocks_by_kind_words(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                          const BlockTables& tables) noexcept {
    CostRow start = rows[0];
    std::size_t block = 0;
    for (; blocks - block >= blocks_per_kind_word; block += blocks_per_kind_word) {
        start = run(rows + block * block_size + 1, start, read_kinds(symbols + block * block_size),
                    blocks_per_kind_word, tables);
    }
    std::uint64_t kinds = 0;
    for (std::size_t b = block; b < blocks; ++b) {
        kinds |= std::uint64_t{block_pattern(symbols + b * block_size)} << (block_size * (b - block));
    }
    run(rows + block * block_size + 1, start, kinds, blocks - block, tables);
}

std::uint64_t portable_kinds(const unsigned char* symbols) noexcept;
CostRow portable_run(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                     const BlockTables& tables) noexcept;

// The same rows one symbol at a time, as advance_rows writes them: where no sum can wrap, and
// anywhere.
using StepLoop = AdvanceRowsFunction;

void in_range_steps(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                    Cost switch_cost) noexcept;
void wrapping_steps(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                    Cost switch_cost) noexcept;

// advance_rows from a variant's loops: its blocks where no candidate can exceed `block_limit` in
// magnitude, the last few symbols one at a time, and its wrapping loop where sums may wrap.
template <BlockLoop* blocks, std::uint64_t block_limit, StepLoop* wrapping>
void advance_rows_with(CostRow* rows, const unsigned char* symbols, std::size_t count,
                       Cost cross_cost, Cost switch_cost) noexcept {
    if (!sums_stay_in_range(rows[0], count, cross_cost, switch_cost)) {
        wrapping(rows, symbols, count, cross_cost, switch_cost);
        return;
    }
    std::size_t done = 0;
    if (sums_stay_within(block_limit, rows[0], count, cross_cost, switch_cost)) {
        const std::size_t block_count = count / block_size;
        if (block_count != 0) {
            blocks(rows, symbols, block_count, make_block_tables(cross_cost, switch_cost));
        }
        done = block_count * block_size;
    }
    in_range_steps(rows + done, symbols + done, count - done, cross_cost, switch_cost);
}

// The portable blocks take a minimum from the sign of a difference, which must not overflow: no
// candidate may reach 2^62 in magnitude.
inline constexpr std::uint64_t portable_block_limit = (std::uint64_t{1} << 62) - 1;
// The x86 blocks compare signed values, so the whole range will do.
inline constexpr std::uint64_t whole_range = std::numeric_limits<Cost>::max();

#if COSTCORE_X86_LOOPS
std::uint64_t sse2_kinds(const unsigned char* symbols) noexcept;
CostRow sse42_run(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                  const BlockTables& tables) noexcept;
CostRow avx2_run(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                 const BlockTables& tables) noexcept;
void sse42_wrapping_steps(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                          Cost switch_cost) noexcept;
#endif

}  // namespace costcore::block_loop
