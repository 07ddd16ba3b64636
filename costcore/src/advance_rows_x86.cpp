// advance_rows for x86-64 processors with SSE4.2, AVX2 or AVX-512, which bring the signed 64-bit
// comparison (and AVX-512 the signed 64-bit minimum): the blocks of four of block_loop.hpp with one
// body for all, the blocks of eight of block_loop_8.hpp with one body for AVX2 and AVX-512, and
// wrapping loops with both cells in one register. Each variant carries its own target attribute, so
// this file is built for the baseline like every other, and the variants are only called where
// cpu_features() has found their instruction set.
#include "dispatch/cpu_features.hpp"

#if COSTTOOLS_X86_LOOPS

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "advance_rows.hpp"
#include "block_loop.hpp"
#include "block_loop_8.hpp"
#include "wrapping_loop.hpp"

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
                                                                  std::size_t count,
                                                                  const BlockTables& tables) noexcept {
    return run_blocks<TwoCells>(out, start, kinds, count, tables);
}

[[gnu::target("avx2"), gnu::noinline]] CostRow run_blocks_avx2(CostRow* out, CostRow start, std::uint64_t kinds,
                                                               std::size_t count, const BlockTables& tables) noexcept {
    return run_blocks<FourCells>(out, start, kinds, count, tables);
}

// The recurrence one symbol at a time, exact for any costs, with both cells in one register: per
// symbol, the two stay-in-place candidates of each cell (for the matching cell both are p[k] + 1)
// and the change-of-state candidate, from the swapped row, then two signed minima. Exactly the
// recurrence's five candidates, with wrapping sums (vector sums wrap). One body for both variants:
// the minimum becomes a comparison and blend with SSE4.2, and AVX-512VL's vpminsq, which on the
// AMD family-26 core measured 1.9 ns a symbol against 3.1 for the blend.
[[gnu::always_inline]] inline void wrapping_steps_in_register(CostRow* rows, const unsigned char* symbols,
                                                              std::size_t count, Cost cross_cost,
                                                              Cost switch_cost) noexcept {
    // The sums are formed unsigned, where they wrap by definition, and compared as signed values.
    using Sums = std::uint64_t __attribute__((vector_size(16)));
    const auto min = [](Sums a, Sums b) {
        const TwoCells x = __builtin_convertvector(a, TwoCells);
        const TwoCells y = __builtin_convertvector(b, TwoCells);
        return __builtin_convertvector(x > y ? y : x, Sums);
    };
    const auto word = [](Cost value) { return static_cast<std::uint64_t>(value); };
    const std::uint64_t change_then_match = word(switch_cost) + 1;
    const std::uint64_t there_and_back = change_then_match + word(switch_cost);
    const Sums stay_a[2] = {Sums{1, word(cross_cost)}, Sums{word(cross_cost), 1}};
    const Sums stay_b[2] = {Sums{1, there_and_back}, Sums{there_and_back, 1}};
    const Sums change = Sums{} + change_then_match;
    Sums row;
    std::memcpy(&row, rows, sizeof row);
    for (std::size_t i = 0; i < count; ++i) {
        const auto kind = static_cast<std::size_t>(symbol_kind(symbols[i]));
        const Sums swapped = __builtin_shufflevector(row, row, 1, 0);
        row = min(min(row + stay_a[kind], row + stay_b[kind]), swapped + change);
        std::memcpy(rows + i + 1, &row, sizeof row);
    }
}

[[gnu::target("sse4.2")]] void wrapping_steps(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                              Cost cross_cost, Cost switch_cost) noexcept {
    wrapping_steps_in_register(rows, symbols, count, cross_cost, switch_cost);
}

[[gnu::target("avx512f,avx512vl,avx2")]] void wrapping_steps_avx512(CostRow* rows, const unsigned char* symbols,
                                                                    std::size_t count, Cost cross_cost,
                                                                    Cost switch_cost) noexcept {
    wrapping_steps_in_register(rows, symbols, count, cross_cost, switch_cost);
}

// --- Blocks of eight symbols (block_loop_8.hpp) ------------------------------------------------

using wrapping_loop::Carried;

// The start row of a block as the chain carries it, biased by 2^63.
struct CarriedRow {
    Carried cell0;
    Carried cell1;
};

// Sums lane by lane in unsigned arithmetic, where a carried cell meets a table entry that has 2^63
// taken off (the sum wraps, by design); minima of the plain sums, signed.
using FourLanes = std::uint64_t __attribute__((vector_size(32)));  // two rows, AVX2

// Writes four rows from `out` on: lane by lane, min(start0 + from0, start1 + from1), with the
// carried start cells in every lane. The cells come as scalars, not registers: a vector argument
// of a function compiled without the instructions for it is another calling convention.
[[gnu::always_inline]] inline void write_four_rows(CostRow* out, Carried start_cell0, Carried start_cell1,
                                                   const Cost* from0, const Cost* from1) noexcept {
    constexpr std::size_t lanes = sizeof(FourLanes) / sizeof(Cost);
    const FourLanes start0 = FourLanes{} + start_cell0;
    const FourLanes start1 = FourLanes{} + start_cell1;
    for (std::size_t lane = 0; lane < block_loop_8::half_lanes; lane += lanes) {
        FourLanes via0;
        FourLanes via1;
        std::memcpy(&via0, from0 + lane, sizeof via0);
        std::memcpy(&via1, from1 + lane, sizeof via1);
        const auto sum0 = reinterpret_cast<FourCells>(via0 + start0);
        const auto sum1 = reinterpret_cast<FourCells>(via1 + start1);
        const FourCells row = sum0 > sum1 ? sum1 : sum0;
        std::memcpy(out + lane / 2, &row, sizeof row);
    }
}

// Writes the rows of `count` blocks of eight (at most 8) from `out` on, after `start`, the blocks'
// patterns in `kinds`, a byte each, the lowest first; returns the carried start row after them.
[[gnu::always_inline]] inline CarriedRow run_blocks_8(CostRow* out, CarriedRow start, std::uint64_t kinds,
                                                      std::size_t count,
                                                      const block_loop_8::BlockTables& tables) noexcept {
    Carried r0 = start.cell0;
    Carried r1 = start.cell1;
    for (std::size_t block = 0; block < count; ++block) {
        const auto pattern = static_cast<std::size_t>(kinds % block_loop_8::pattern_count);
        const std::size_t near = pattern % block_loop_8::near_pattern_count;
        kinds >>= block_loop_8::block_size;
        const Carried start0 = r0;
        const Carried start1 = r1;
        block_loop_8::advance_start(r0, r1, tables.next[pattern]);
        CostRow* const rows = out + block * block_loop_8::block_size;
        write_four_rows(rows, start0, start1, tables.near_from0[near].data(), tables.near_from1[near].data());
        write_four_rows(rows + 4, start0, start1, tables.far_from0[pattern].data(), tables.far_from1[pattern].data());
    }
    return CarriedRow{r0, r1};
}

[[gnu::target("avx2"), gnu::noinline]] CarriedRow run_blocks_8_avx2(CostRow* out, CarriedRow start, std::uint64_t kinds,
                                                                    std::size_t count,
                                                                    const block_loop_8::BlockTables& tables) noexcept {
    return run_blocks_8(out, start, kinds, count, tables);
}

// The kinds of the 64 symbols from `symbols` on, bit i for symbol i: one comparison with '0'.
[[gnu::target("avx512f,avx512bw,avx512vl,avx2")]] std::uint64_t kinds_of_64_avx512(
    const unsigned char* symbols) noexcept {
    return _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(symbols), _mm512_set1_epi8('0'));
}

// The kinds of `count` symbols (fewer than 64) from `symbols` on, bit i for symbol i. Out of line:
// the loops take it once a call, and GCC 12 makes it a long vector sequence where it is inlined.
[[gnu::noinline]] std::uint64_t kinds_of_few(const unsigned char* symbols, std::size_t count) noexcept {
    std::uint64_t kinds = 0;
    for (std::size_t i = 0; i < count; ++i) {
        kinds |= std::uint64_t{static_cast<unsigned>(symbol_kind(symbols[i]))} << i;
    }
    return kinds;
}

// --- Blocks of eight with the start row in registers (AVX-512) ---------------------------------

// Sums lane by lane in unsigned arithmetic (nothing wraps in the blocks, but a signed vector sum
// would be undefined if it did), minima signed.
using EightLanes = std::uint64_t __attribute__((vector_size(64)));  // four rows, AVX-512
using EightCells = Cost __attribute__((vector_size(64)));

// A block's start row {r0, r1} as the AVX-512 loop carries it: r0, r1, r0, r1, ... in `row`, and
// swapped, r1, r0, r1, r0, ..., in `swapped` (block_loop_8::CrossedTables). So the chain's step is
// vector sums and a signed minimum, as the rows are, with no move between the scalar and the vector
// side; on the AMD family-26 core it measured 0.31 ns a symbol against 0.52 with the scalar chain
// of blocks of eight and 0.43 with a chain of broadcast cells.
struct PairedStart {
    EightLanes row;
    EightLanes swapped;
};

// Four rows, lane by lane min(row + same, swapped + other).
[[gnu::target("avx512f,avx512bw,avx512vl,avx2"), gnu::always_inline]] inline EightCells crossed_rows(
    const PairedStart& start, EightLanes same, EightLanes other) noexcept {
    const auto via_same = reinterpret_cast<EightCells>(start.row + same);
    const auto via_other = reinterpret_cast<EightCells>(start.swapped + other);
    return via_same > via_other ? via_other : via_same;
}

[[gnu::target("avx512f,avx512bw,avx512vl,avx2"), gnu::always_inline]] inline EightLanes load_lanes(
    const std::array<Cost, block_loop_8::half_lanes>& lanes) noexcept {
    EightLanes loaded;
    std::memcpy(&loaded, lanes.data(), sizeof loaded);
    return loaded;
}

// Writes a block's eight rows from `out` on and moves `start` on to the next block's: row 8, made
// from the far tables' lanes 6 and 7 in every pair of lanes.
[[gnu::target("avx512f,avx512bw,avx512vl,avx2"), gnu::always_inline]] inline void run_crossed_block(
    CostRow* out, PairedStart& start, std::size_t pattern, const block_loop_8::CrossedTables& tables) noexcept {
    const std::size_t near = pattern % block_loop_8::near_pattern_count;
    const EightCells near_rows =
        crossed_rows(start, load_lanes(tables.near_same[near]), load_lanes(tables.near_other[near]));
    std::memcpy(out, &near_rows, sizeof near_rows);
    const EightLanes far_same = load_lanes(tables.far_same[pattern]);
    const EightLanes far_other = load_lanes(tables.far_other[pattern]);
    const EightCells far_rows = crossed_rows(start, far_same, far_other);
    std::memcpy(out + 4, &far_rows, sizeof far_rows);
    const EightLanes last_same = __builtin_shufflevector(far_same, far_same, 6, 7, 6, 7, 6, 7, 6, 7);
    const EightLanes last_other = __builtin_shufflevector(far_other, far_other, 6, 7, 6, 7, 6, 7, 6, 7);
    const auto next = reinterpret_cast<EightLanes>(crossed_rows(start, last_same, last_other));
    start = PairedStart{next, __builtin_shufflevector(next, next, 1, 0, 3, 2, 5, 4, 7, 6)};
}

// Writes rows[1 .. 8 * blocks] from rows[0] in blocks of eight, 64 symbols' kinds at a time, the
// eight blocks of a whole word unrolled.
[[gnu::target("avx512f,avx512bw,avx512vl,avx2"), gnu::noinline]] void run_crossed_blocks(
    CostRow* rows, const unsigned char* symbols, std::size_t blocks,
    const block_loop_8::CrossedTables& tables) noexcept {
    const auto r0 = static_cast<std::uint64_t>(rows[0].cell[0]);
    const auto r1 = static_cast<std::uint64_t>(rows[0].cell[1]);
    PairedStart start{EightLanes{r0, r1, r0, r1, r0, r1, r0, r1}, EightLanes{r1, r0, r1, r0, r1, r0, r1, r0}};
    constexpr std::size_t word_blocks = block_loop_8::blocks_per_kind_word;
    constexpr std::size_t word_symbols = word_blocks * block_loop_8::block_size;
    const std::size_t whole_words = blocks / word_blocks;
    CostRow* out = rows + 1;
    for (std::size_t word = 0; word < whole_words; ++word, out += word_symbols) {
        const std::uint64_t kinds = kinds_of_64_avx512(symbols + word * word_symbols);
#pragma GCC unroll 8
        for (std::size_t block = 0; block < word_blocks; ++block) {
            const auto pattern = static_cast<std::size_t>(kinds >> (block * block_loop_8::block_size));
            run_crossed_block(out + block * block_loop_8::block_size, start, pattern % block_loop_8::pattern_count,
                              tables);
        }
    }
    const std::size_t rest = blocks % word_blocks;
    std::uint64_t kinds = kinds_of_few(symbols + whole_words * word_symbols, rest * block_loop_8::block_size);
    for (std::size_t block = 0; block < rest; ++block, kinds >>= block_loop_8::block_size) {
        run_crossed_block(out + block * block_loop_8::block_size, start,
                          static_cast<std::size_t>(kinds % block_loop_8::pattern_count), tables);
    }
}

// Writes rows[1 .. 8 * blocks] from rows[0] in blocks of eight, 64 symbols' kinds at a time, with
// AVX2.
[[gnu::always_inline]] inline void run_all_blocks_8(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                                                    Cost cross_cost, Cost switch_cost) noexcept {
    block_loop_8::BlockTables tables;
    block_loop_8::make_block_tables(tables, cross_cost, switch_cost);
    CarriedRow start{wrapping_loop::carried(rows[0].cell[0]), wrapping_loop::carried(rows[0].cell[1])};
    constexpr std::size_t word_blocks = block_loop_8::blocks_per_kind_word;
    for (std::size_t first = 0; first < blocks; first += word_blocks) {
        const std::size_t run_length = std::min(blocks - first, word_blocks);
        const unsigned char* const at = symbols + first * block_loop_8::block_size;
        const std::uint64_t kinds =
            run_length == word_blocks ? kinds_of_64(at) : kinds_of_few(at, run_length * block_loop_8::block_size);
        start = run_blocks_8_avx2(rows + first * block_loop_8::block_size + 1, start, kinds, run_length, tables);
    }
}

// run_blocks_sse42 or run_blocks_avx2.
using BlockRun = CostRow(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                         const BlockTables& tables) noexcept;

// Writes rows[1 .. done] in blocks of four and returns `done`: as many symbols as the blocks may
// take where no sum can wrap (the signed comparison leaves the whole range to them), 64 symbols'
// kinds at a time.
[[gnu::always_inline]] inline std::size_t advance_blocks_4(CostRow* rows, const unsigned char* symbols,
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
    return done;
}

// The same in blocks of eight, with AVX2.
[[gnu::always_inline]] inline std::size_t advance_blocks_8(CostRow* rows, const unsigned char* symbols,
                                                           std::size_t count, Cost cross_cost,
                                                           Cost switch_cost) noexcept {
    const std::size_t done =
        symbols_in_blocks(whole_range, rows[0], count, cross_cost, switch_cost, block_loop_8::block_size);
    if (done != 0) {
        run_all_blocks_8(rows, symbols, done / block_loop_8::block_size, cross_cost, switch_cost);
    }
    return done;
}

// The same in blocks of eight with the start row in registers.
[[gnu::target("avx512f,avx512bw,avx512vl,avx2"), gnu::always_inline]] inline std::size_t advance_crossed_blocks(
    CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost, Cost switch_cost) noexcept {
    const std::size_t done =
        symbols_in_blocks(whole_range, rows[0], count, cross_cost, switch_cost, block_loop_8::block_size);
    if (done != 0) {
        block_loop_8::CrossedTables tables;
        block_loop_8::make_crossed_tables(tables, cross_cost, switch_cost);
        run_crossed_blocks(rows, symbols, done / block_loop_8::block_size, tables);
    }
    return done;
}

}  // namespace

[[gnu::target("sse4.2")]] std::size_t advance_rows_sse42(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                                         Cost cross_cost, Cost switch_cost) noexcept {
    const std::size_t done = advance_blocks_4(rows, symbols, count, cross_cost, switch_cost, &run_blocks_sse42);
    wrapping_steps(rows + done, symbols + done, count - done, cross_cost, switch_cost);
    return done;
}

// Blocks of eight measured 0.46 ns a symbol on the AMD family-26 core against 0.54 for blocks of
// four: the four rows of a half block take two 32-byte operations, but the chain takes half the
// steps and loads.
[[gnu::target("avx2")]] std::size_t advance_rows_avx2(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                                      Cost cross_cost, Cost switch_cost) noexcept {
    const std::size_t done = count >= block_loop_8::fewest_symbols
                                 ? advance_blocks_8(rows, symbols, count, cross_cost, switch_cost)
                                 : advance_blocks_4(rows, symbols, count, cross_cost, switch_cost, &run_blocks_avx2);
    wrapping_steps(rows + done, symbols + done, count - done, cross_cost, switch_cost);
    return done;
}

[[gnu::target("avx512f,avx512bw,avx512vl,avx2")]] std::size_t advance_rows_avx512(CostRow* rows,
                                                                                  const unsigned char* symbols,
                                                                                  std::size_t count, Cost cross_cost,
                                                                                  Cost switch_cost) noexcept {
    const std::size_t done = count >= block_loop_8::fewest_symbols
                                 ? advance_crossed_blocks(rows, symbols, count, cross_cost, switch_cost)
                                 : advance_blocks_4(rows, symbols, count, cross_cost, switch_cost, &run_blocks_avx2);
    wrapping_steps_avx512(rows + done, symbols + done, count - done, cross_cost, switch_cost);
    return done;
}

}  // namespace costcore

#endif
