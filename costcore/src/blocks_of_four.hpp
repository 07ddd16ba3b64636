// Blocks of four symbols, which every variant runs where the range check (range_check.hpp) says
// no sum can wrap: row i + j = P_j (x) row i, with P_j the (min, +) product of the next j
// symbols' matrices, made once per call for the 16 patterns of four kinds; per block only the
// next start row lies on the chain. The derivation is in docs/recurrence.md ("Blocks").
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "costcore/recurrence.hpp"
#include "kind_word.hpp"
#include "x86_targets.hpp"

namespace costcore::blocks_of_four {

inline constexpr std::size_t block_size = 4;
inline constexpr std::size_t pattern_count = 16;
// The loops take the kinds of 64 symbols at a time, and each block's pattern is the next four bits.
inline constexpr std::size_t blocks_per_kind_word = 16;

// The products P_1 .. P_4 for every pattern of four kinds, laid out as the rows they make: for
// pattern p (bit b is the kind of the block's symbol b), lanes 2 * (j - 1) + a of from_cell0[p]
// and from_cell1[p] hold P_j[a][0] and P_j[a][1]. So the block's rows 1 to 4, cell by cell, are
// min(r0 + from_cell0[p][lane], r1 + from_cell1[p][lane]), where {r0, r1} is its start row.
struct FourBlockTables {
    alignas(32) std::array<std::array<Cost, 2 * block_size>, pattern_count> from_cell0;
    alignas(32) std::array<std::array<Cost, 2 * block_size>, pattern_count> from_cell1;
};

// Fills `tables` for these costs. Only where the range check allows at least one block.
void make_four_block_tables(FourBlockTables& tables, StepCosts costs) noexcept;

// The products of the block whose pattern is the lowest four bits of `kinds`, which then move on
// to the next block's.
struct BlockProducts {
    const Cost* from0;
    const Cost* from1;
};
inline BlockProducts next_products(std::uint64_t& kinds, const FourBlockTables& tables) noexcept {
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

// The one loop that runs blocks of four: writes rows[1 .. 4 * blocks] from rows[0], 64 symbols'
// kinds at a time, each run of at most 16 blocks by `run(out, start, kinds, count, tables)`, which
// returns the run's last row; `kinds_of_64` is the variant's way to take a whole kind word.
template <typename KindsOf64, typename Run>
[[gnu::always_inline]] inline void run_blocks_by_kind_word(CostRow* rows, const unsigned char* symbols,
                                                           std::size_t blocks, const FourBlockTables& tables,
                                                           KindsOf64 kinds_of_64, Run run) noexcept {
    CostRow start = rows[0];
    for (std::size_t first = 0; first < blocks; first += blocks_per_kind_word) {
        const std::size_t run_length = std::min(blocks - first, blocks_per_kind_word);
        const unsigned char* const at = symbols + first * block_size;
        const std::uint64_t kinds =
            run_length == blocks_per_kind_word ? kinds_of_64(at) : kind_word(at, run_length * block_size);
        start = run(rows + first * block_size + 1, start, kinds, run_length, tables);
    }
}

#if COSTTOOLS_X86_LOOPS
// Writes rows[1 .. done] in blocks of four and returns `done`, as many symbols as the range check
// allows (blocks_of_four_x86.cpp).
[[gnu::target(COSTCORE_TARGET_SSE42)]] std::size_t blocks_of_four_sse42(CostRow* rows, const unsigned char* symbols,
                                                                        std::size_t count, StepCosts costs) noexcept;
[[gnu::target(COSTCORE_TARGET_AVX2)]] std::size_t blocks_of_four_avx2(CostRow* rows, const unsigned char* symbols,
                                                                      std::size_t count, StepCosts costs) noexcept;
#endif

}  // namespace costcore::blocks_of_four
