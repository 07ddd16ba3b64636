// advance_rows for x86-64 processors with SSE4.2 or AVX2, which bring the signed 64-bit
// comparison: the blocks of block_loop.hpp with one body for both, and a wrapping loop with both
// cells in one register. Each variant carries its own target attribute, so this file is built for
// the baseline like every other, and the variants are only called where cpu_features() has found
// their instruction set.
#include "costcore/cpu_features.hpp"

#if COSTCORE_X86_LOOPS

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "advance_rows.hpp"
#include "block_loop.hpp"

namespace costcore {

namespace {

using namespace block_loop;

// Cells side by side in one register, in GCC's vector extensions: the compiler makes each
// operation of the width of the register, with the instructions of the function it is inlined into.
using TwoCells = Cost __attribute__((vector_size(16)));   // one row, SSE4.2
using FourCells = Cost __attribute__((vector_size(32)));  // two rows, AVX2

// The kinds of the 64 symbols from `symbols` on, bit i for symbol i: four comparisons with '0' in
// SSE2, which every x86-64 processor has.
[[gnu::always_inline]] inline std::uint64_t kinds_of_64(const unsigned char* symbols) noexcept {
    const __m128i zero = _mm_set1_epi8('0');
    std::uint64_t zeros = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + 16 * part));
        const auto mask = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        zeros |= std::uint64_t{mask} << (16 * part);
    }
    return ~zeros;
}

// Writes the rows of `count` blocks (at most 16) from `out` on, after `start`, the blocks' patterns
// in `kinds`, four bits each, the lowest first; returns the last row written. Lanes (2j, 2j + 1) of
// the tables are row j + 1's cells, so a register of `Cells` makes one row or two at a time.
template <typename Cells>
[[gnu::always_inline]] inline CostRow run_blocks(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                                                 const BlockTables& tables) noexcept {
    constexpr std::size_t lanes = sizeof(Cells) / sizeof(Cost);
    Cost r0 = start.cell[0];
    Cost r1 = start.cell[1];
    for (std::size_t block = 0; block < count; ++block) {
        const auto [from0, from1] = next_products(kinds, tables);
        const Cells start0 = Cells{} + r0;
        const Cells start1 = Cells{} + r1;
        advance_start(r0, r1, from0, from1);
        for (std::size_t lane = 0; lane < 2 * block_size; lane += lanes) {
            Cells via0;
            Cells via1;
            std::memcpy(&via0, from0 + lane, sizeof via0);
            std::memcpy(&via1, from1 + lane, sizeof via1);
            via0 += start0;
            via1 += start1;
            const Cells row = via0 > via1 ? via1 : via0;
            std::memcpy(out + block * block_size + lane / 2, &row, sizeof row);
        }
    }
    return CostRow{{r0, r1}};
}

// The same run for each variant, under its own name. Out of line: inlined into the loop over the
// kind words, GCC 12 makes the SSE4.2 variant about 5 % slower (recurrence_bench).
[[gnu::target("sse4.2"), gnu::noinline]] CostRow run_blocks_sse42(CostRow* out, CostRow start, std::uint64_t kinds,
                                                                  std::size_t count, const BlockTables& tables) noexcept {
    return run_blocks<TwoCells>(out, start, kinds, count, tables);
}

[[gnu::target("avx2"), gnu::noinline]] CostRow run_blocks_avx2(CostRow* out, CostRow start, std::uint64_t kinds,
                                                               std::size_t count, const BlockTables& tables) noexcept {
    return run_blocks<FourCells>(out, start, kinds, count, tables);
}

[[gnu::target("sse4.2"), gnu::always_inline]] inline __m128i min_sse42(__m128i a, __m128i b) noexcept {
    return _mm_blendv_epi8(a, b, _mm_cmpgt_epi64(a, b));
}

// The recurrence one symbol at a time, exact for any costs, with both cells in one register: per
// symbol, the two stay-in-place candidates of each cell (for the matching cell both are p[k] + 1)
// and the change-of-state candidate, from the swapped row, then two signed minima. Exactly the
// recurrence's five candidates, with wrapping sums.
[[gnu::target("sse4.2")]] void wrapping_steps(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                              Cost cross_cost, Cost switch_cost) noexcept {
    const Cost change_then_match = wrapping_add(switch_cost, 1);
    const Cost there_and_back = wrapping_add(change_then_match, switch_cost);
    // _mm_set_epi64x takes the high lane (cell 1) first.
    const __m128i stay_a[2] = {_mm_set_epi64x(cross_cost, 1), _mm_set_epi64x(1, cross_cost)};
    const __m128i stay_b[2] = {_mm_set_epi64x(there_and_back, 1), _mm_set_epi64x(1, there_and_back)};
    const __m128i change = _mm_set1_epi64x(change_then_match);
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows));
    for (std::size_t i = 0; i < count; ++i) {
        const auto kind = static_cast<std::size_t>(symbol_kind(symbols[i]));
        const __m128i swapped = _mm_shuffle_epi32(row, _MM_SHUFFLE(1, 0, 3, 2));
        const __m128i stay = min_sse42(_mm_add_epi64(row, stay_a[kind]), _mm_add_epi64(row, stay_b[kind]));
        row = min_sse42(stay, _mm_add_epi64(swapped, change));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + i + 1), row);
    }
}

// run_blocks_sse42 or run_blocks_avx2.
using BlockRun = CostRow(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                         const BlockTables& tables) noexcept;

// Both variants but their run of blocks: the blocks where no sum can wrap (the signed comparison
// leaves the whole range to them), 64 symbols' kinds at a time, and the wrapping loop over the rest.
// Returns how many symbols the blocks took.
[[gnu::always_inline]] inline std::size_t advance_rows_x86(CostRow* rows, const unsigned char* symbols,
                                                           std::size_t count, Cost cross_cost, Cost switch_cost,
                                                           BlockRun* run) noexcept {
    const std::size_t done = symbols_in_blocks(whole_range, rows[0], count, cross_cost, switch_cost, block_size);
    if (done != 0) {
        const BlockTables tables = make_block_tables(cross_cost, switch_cost);
        const std::size_t blocks = done / block_size;
        CostRow start = rows[0];
        for (std::size_t first = 0; first < blocks; first += blocks_per_kind_word) {
            const std::size_t run_length = std::min(blocks - first, blocks_per_kind_word);
            const unsigned char* const at = symbols + first * block_size;
            const std::uint64_t kinds =
                run_length == blocks_per_kind_word ? kinds_of_64(at) : kinds_of_blocks(at, run_length);
            start = run(rows + first * block_size + 1, start, kinds, run_length, tables);
        }
    }
    wrapping_steps(rows + done, symbols + done, count - done, cross_cost, switch_cost);
    return done;
}

}  // namespace

[[gnu::target("sse4.2")]] std::size_t advance_rows_sse42(CostRow* rows, const unsigned char* symbols,
                                                         std::size_t count, Cost cross_cost,
                                                         Cost switch_cost) noexcept {
    return advance_rows_x86(rows, symbols, count, cross_cost, switch_cost, &run_blocks_sse42);
}

[[gnu::target("avx2")]] std::size_t advance_rows_avx2(CostRow* rows, const unsigned char* symbols,
                                                      std::size_t count, Cost cross_cost, Cost switch_cost) noexcept {
    return advance_rows_x86(rows, symbols, count, cross_cost, switch_cost, &run_blocks_avx2);
}

}  // namespace costcore

#endif
