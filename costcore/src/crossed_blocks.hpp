// Blocks of eight symbols for AVX2 and AVX-512 (crossed_blocks_x86.cpp): one step of the chain
// per eight symbols, the products in one "crossed" layout both vector widths read. Both take
// rows 1 .. 4 from the blocks of four's products P_1 .. P_4 of the block's first four kinds;
// AVX-512 takes rows 5 .. 8 from P_5 .. P_8 of all eight kinds (CrossedEightTables, 34 KiB), AVX2
// from row 4 by P_1 .. P_4 of the last four kinds, so that its tables (SplitEightTables, 10 KiB)
// stay in a 32 KiB L1 beside the rows streaming through it. Derivation and bounds:
// docs/recurrence.md ("Blocks").
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "blocks_of_four.hpp"
#include "costcore/recurrence.hpp"
#include "x86_targets.hpp"

namespace costcore::crossed_blocks {

inline constexpr std::size_t block_size = 8;
inline constexpr std::size_t pattern_count = 256;
inline constexpr std::size_t near_pattern_count = blocks_of_four::pattern_count;
// The loops take the kinds of 64 symbols at a time, and each block's pattern is the next byte.
inline constexpr std::size_t blocks_per_kind_word = 8;
// The fewest symbols of a call that take blocks of eight; fewer take blocks of four: below it,
// making their tables costs more than they save (measured with the 34 KiB, docs/benchmarks.md).
inline constexpr std::size_t fewest_symbols = std::size_t{1} << 16;
// Lanes of one half block's rows: four rows of two cells.
inline constexpr std::size_t half_lanes = 8;

// The products of a pattern's last four kinds (P_1 .. P_4 of `last`) after those of its first four
// (P_4 of `first`): P_5 .. P_8, lanes as in blocks_of_four::FourBlockTables; AVX2 keeps P_8 alone
// (the compiler drops the other lanes there). Each is a row made from a start row, in the way the
// loops make theirs: P_{4 + j}[a][c] is min(P_j(last)[a][0] + P_4(first)[0][c],
// P_j(last)[a][1] + P_4(first)[1][c]).
struct FarProducts {
    std::array<Cost, half_lanes> from0;
    std::array<Cost, half_lanes> from1;
};
[[gnu::always_inline]] inline FarProducts far_products(const blocks_of_four::FourBlockTables& near, std::size_t first,
                                                       std::size_t last) noexcept {
    constexpr std::size_t p4 = 2 * (blocks_of_four::block_size - 1);  // lanes of P_4: row a at p4 + a
    const Cost* const last0 = near.from_cell0[last].data();
    const Cost* const last1 = near.from_cell1[last].data();
    const Cost first00 = near.from_cell0[first][p4];
    const Cost first10 = near.from_cell0[first][p4 + 1];
    const Cost first01 = near.from_cell1[first][p4];
    const Cost first11 = near.from_cell1[first][p4 + 1];
    FarProducts far;
    for (std::size_t lane = 0; lane < half_lanes; ++lane) {
        far.from0[lane] = std::min(last0[lane] + first00, last1[lane] + first10);
        far.from1[lane] = std::min(last0[lane] + first01, last1[lane] + first11);
    }
    return far;
}

// The products for a loop that keeps its start row {r0, r1} in a register as r0, r1, r0, r1, ...
// (`start`) and beside it swapped, r1, r0, r1, r0, ... (`swapped`). Lane 2j + a of `same` holds
// P[a][a] (from cell a to cell a) and lane 2j + a of `other` P[a][1 - a], so that rows, lane by
// lane, are min(start + same, swapped + other). The products as they are: that loop's minimum is
// signed.

// P_1 .. P_4 of the 16 patterns of four kinds, crossed: lane 2j + a for P_{j + 1}.
struct CrossedNearTables {
    alignas(64) std::array<std::array<Cost, half_lanes>, near_pattern_count> same;
    alignas(64) std::array<std::array<Cost, half_lanes>, near_pattern_count> other;
};

// AVX-512's tables: P_1 .. P_4 by the block's first four kinds (`near`), and P_5 .. P_8 by all
// eight (`far_same`, `far_other`, lane 2j + a for P_{j + 5}). Row 8 of the far tables, lanes 6
// and 7, makes the next block's start row in the same way: the chain needs no table of its own.
struct CrossedEightTables {
    CrossedNearTables near;
    alignas(64) std::array<std::array<Cost, half_lanes>, pattern_count> far_same;
    alignas(64) std::array<std::array<Cost, half_lanes>, pattern_count> far_other;
};

// P_8 of one pattern of eight kinds, crossed (lanes 6 and 7 of the far tables): the next block's
// start row is min(start + same, swapped + other), each pair of lanes broadcast from one of these.
// The two side by side, so that a block's chain reads one 32-byte line of the table.
struct NextStart {
    std::array<Cost, 2> same;
    std::array<Cost, 2> other;
};

// AVX2's tables, 10 KiB, so that they stay in a 32 KiB L1 while the rows stream through it: each
// half of a block through the near tables by its own four kinds (rows 5 .. 8 are P_j of the last
// four kinds times row 4, the same (min, +) product as P_{4 + j} times the start row), and the
// next start row, the only one on the chain, from P_8 by all eight.
struct SplitEightTables {
    CrossedNearTables near;
    alignas(64) std::array<NextStart, pattern_count> next_start;
};

// Lays one pattern's products, lanes as in blocks_of_four::FourBlockTables, into `same` and `other`.
[[gnu::always_inline]] inline void cross(std::array<Cost, half_lanes>& same, std::array<Cost, half_lanes>& other,
                                         const Cost* from0, const Cost* from1) noexcept {
    for (std::size_t lane = 0; lane < half_lanes; lane += 2) {
        same[lane] = from0[lane];
        other[lane] = from1[lane];
        same[lane + 1] = from1[lane + 1];
        other[lane + 1] = from0[lane + 1];
    }
}

// The makers below fill their tables from `near`, the tables of the blocks of four for the same
// costs, and only where the range check has given at least one block of eight symbols. Inlined
// into each variant, so that they are compiled with the variant's instructions (the minima are
// 64-bit comparisons, which the baseline's SSE2 lacks).
[[gnu::always_inline]] inline void make_crossed_near_tables(CrossedNearTables& tables,
                                                            const blocks_of_four::FourBlockTables& near) noexcept {
    for (std::size_t pattern = 0; pattern < near_pattern_count; ++pattern) {
        cross(tables.same[pattern], tables.other[pattern], near.from_cell0[pattern].data(),
              near.from_cell1[pattern].data());
    }
}

[[gnu::always_inline]] inline void make_eight_tables(CrossedEightTables& tables,
                                                     const blocks_of_four::FourBlockTables& near) noexcept {
    make_crossed_near_tables(tables.near, near);
    for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
        const FarProducts far = far_products(near, pattern % near_pattern_count, pattern / near_pattern_count);
        cross(tables.far_same[pattern], tables.far_other[pattern], far.from0.data(), far.from1.data());
    }
}

[[gnu::always_inline]] inline void make_eight_tables(SplitEightTables& tables,
                                                     const blocks_of_four::FourBlockTables& near) noexcept {
    constexpr std::size_t last_row = half_lanes - 2;
    make_crossed_near_tables(tables.near, near);
    for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
        const FarProducts far = far_products(near, pattern % near_pattern_count, pattern / near_pattern_count);
        std::array<Cost, half_lanes> same;
        std::array<Cost, half_lanes> other;
        cross(same, other, far.from0.data(), far.from1.data());
        NextStart& next = tables.next_start[pattern];
        next.same = {same[last_row], same[last_row + 1]};
        next.other = {other[last_row], other[last_row + 1]};
    }
}

#if COSTTOOLS_X86_LOOPS
// Writes rows[1 .. done] in blocks of eight and returns `done`, as many symbols as the range check
// allows (crossed_blocks_x86.cpp); nothing, and no row written, where the call is shorter than
// fewest_symbols or another call holds the workspace (block_workspace.hpp).
[[gnu::target(COSTCORE_TARGET_AVX2)]] std::optional<std::size_t> crossed_blocks_avx2(CostRow* rows,
                                                                                     const unsigned char* symbols,
                                                                                     std::size_t count,
                                                                                     StepCosts costs) noexcept;
[[gnu::target(COSTCORE_TARGET_AVX512)]] std::optional<std::size_t> crossed_blocks_avx512(CostRow* rows,
                                                                                         const unsigned char* symbols,
                                                                                         std::size_t count,
                                                                                         StepCosts costs) noexcept;
#endif

}  // namespace costcore::crossed_blocks
