// The blocks of four (blocks_of_four.hpp) for x86-64 processors with SSE4.2 or AVX2: one body in
// vector extensions, a register making one row (SSE4.2) or two (AVX2) at a time.
#include "blocks_of_four.hpp"

#if COSTTOOLS_X86_LOOPS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_workspace.hpp"
#include "range_check.hpp"

namespace costcore::blocks_of_four {

namespace {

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
                                                 const FourBlockTables& tables) noexcept {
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
// kind words, GCC 12 makes the SSE4.2 variant slower (recurrence_bench: advance_rows/sse4.2/in_range).
[[gnu::target(COSTCORE_TARGET_SSE42), gnu::noinline]] CostRow run_blocks_sse42(CostRow* out, CostRow start,
                                                                               std::uint64_t kinds, std::size_t count,
                                                                               const FourBlockTables& tables) noexcept {
    return run_blocks<TwoCells>(out, start, kinds, count, tables);
}

[[gnu::target(COSTCORE_TARGET_AVX2), gnu::noinline]] CostRow run_blocks_avx2(CostRow* out, CostRow start,
                                                                             std::uint64_t kinds, std::size_t count,
                                                                             const FourBlockTables& tables) noexcept {
    return run_blocks<FourCells>(out, start, kinds, count, tables);
}

// Writes rows[1 .. done] in blocks of four and returns `done`: as many symbols as the blocks may
// take where no sum can wrap (the signed comparison leaves the whole range to them). The tables in
// the workspace, or on the stack while another call holds it (use_four_block_tables). `run` is a
// template argument so that each run of blocks is a direct call.
template <auto run>
[[gnu::always_inline]] inline std::size_t take_blocks(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                                      StepCosts costs) noexcept {
    const std::size_t done =
        range_check::symbols_in_blocks(range_check::whole_range, rows[0], count, costs, block_size);
    if (done != 0) {
        use_four_block_tables(
            costs, [&](const FourBlockTables& tables) __attribute__((always_inline)) {
                run_blocks_by_kind_word(
                    rows, symbols, done / block_size, tables, [](const unsigned char* at) { return kinds_of_64(at); },
                    run);
            });
    }
    return done;
}

}  // namespace

[[gnu::target(COSTCORE_TARGET_SSE42)]] std::size_t blocks_of_four_sse42(CostRow* rows, const unsigned char* symbols,
                                                                        std::size_t count, StepCosts costs) noexcept {
    return take_blocks<&run_blocks_sse42>(rows, symbols, count, costs);
}

[[gnu::target(COSTCORE_TARGET_AVX2)]] std::size_t blocks_of_four_avx2(CostRow* rows, const unsigned char* symbols,
                                                                      std::size_t count, StepCosts costs) noexcept {
    return take_blocks<&run_blocks_avx2>(rows, symbols, count, costs);
}

}  // namespace costcore::blocks_of_four

#endif
