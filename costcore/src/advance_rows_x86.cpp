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
#include "block_workspace.hpp"

// The blocks of eight have one body for two vector widths, in helpers that take and return 256-
// and 512-bit vectors without a target of their own; GCC warns (at the end of the file) that such
// a function's calling convention differs between builds. Each is inlined into a variant with its
// target and has internal linkage, so no call of one ever crosses a calling convention.
#pragma GCC diagnostic ignored "-Wpsabi"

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

// --- Blocks of eight with the start row in vector registers (block_loop_8.hpp) ----------------

// The kinds of the 64 symbols from `symbols` on, bit i for symbol i, in two comparisons with '0'
// (AVX2) or one (AVX-512). Members of a type, so that one body of the blocks takes either.
struct KindsAvx2 {
    [[gnu::target("avx2")]] static inline std::uint64_t of_64(const unsigned char* symbols) noexcept {
        const __m256i zero = _mm256_set1_epi8('0');
        const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(symbols)), zero)));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(symbols + 32)), zero)));
        return ~(std::uint64_t{low} | std::uint64_t{high} << 32);
    }
};

struct KindsAvx512 {
    [[gnu::target("avx512f,avx512bw,avx512vl,avx2")]] static inline std::uint64_t of_64(
        const unsigned char* symbols) noexcept {
        return _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(symbols), _mm512_set1_epi8('0'));
    }
};

// The kinds of `count` symbols (fewer than 64) from `symbols` on, bit i for symbol i. Out of line:
// the loops take it once a call, and GCC 12 makes it a long vector sequence where it is inlined.
[[gnu::noinline]] std::uint64_t kinds_of_few(const unsigned char* symbols, std::size_t count) noexcept {
    std::uint64_t kinds = 0;
    for (std::size_t i = 0; i < count; ++i) {
        kinds |= std::uint64_t{static_cast<unsigned>(symbol_kind(symbols[i]))} << i;
    }
    return kinds;
}

// Registers of `Bytes` bytes: 32 (two rows, AVX2) or 64 (four rows, AVX-512). Sums lane by lane in
// unsigned arithmetic (nothing wraps in the blocks, but a signed vector sum would be undefined if
// it did), minima signed.
template <std::size_t Bytes>
struct Lanes;
template <>
struct Lanes<32> {
    using Sums = std::uint64_t __attribute__((vector_size(32)));
    using Cells = Cost __attribute__((vector_size(32)));
    using Halves = std::uint32_t __attribute__((vector_size(32)));
    static constexpr std::size_t count = 4;
    // The two entries from `pair` on in every pair of lanes: one broadcast load (vbroadcasti128),
    // where GCC makes the same shuffle in vector extensions a load and a vpermq.
    [[gnu::target("avx2")]] static inline Sums repeat_pair(const Cost* pair) noexcept {
        return reinterpret_cast<Sums>(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair))));
    }
};
template <>
struct Lanes<64> {
    using Sums = std::uint64_t __attribute__((vector_size(64)));
    using Cells = Cost __attribute__((vector_size(64)));
    using Halves = std::uint32_t __attribute__((vector_size(64)));
    static constexpr std::size_t count = 8;
    [[gnu::target("avx512f,avx512bw,avx512vl,avx2")]] static inline Sums repeat_pair(const Cost* pair) noexcept {
        using Pair = std::uint64_t __attribute__((vector_size(16)));
        Pair loaded;
        std::memcpy(&loaded, pair, sizeof loaded);
        return __builtin_shufflevector(loaded, loaded, 0, 1, 0, 1, 0, 1, 0, 1);
    }
};

// A block's start row {r0, r1} as the loops carry it: r0, r1, r0, r1, ... in `row`, and swapped,
// r1, r0, r1, r0, ..., in `swapped` (block_loop_8::CrossedTables). So the chain's step is vector
// sums and a signed minimum, as the rows are, and one in-lane shuffle (vpshufd), with no move
// between the scalar and the vector side.
template <std::size_t Bytes>
struct PairedStart {
    typename Lanes<Bytes>::Sums row;
    typename Lanes<Bytes>::Sums swapped;
};

// The cells of each pair of lanes swapped: r1, r0, r1, r0, ... from r0, r1, r0, r1, ....
template <std::size_t Bytes>
[[gnu::always_inline]] inline typename Lanes<Bytes>::Sums swap_pairs(typename Lanes<Bytes>::Sums row) noexcept {
    // As 32-bit lanes, so that the shuffle stays within each 128-bit lane: vpshufd, which takes a
    // cycle, where GCC makes the same shuffle of 64-bit lanes a vpermq, which takes more.
    using Halves = typename Lanes<Bytes>::Halves;
    const auto halves = reinterpret_cast<Halves>(row);
    if constexpr (Lanes<Bytes>::count == 4) {
        return reinterpret_cast<typename Lanes<Bytes>::Sums>(
            __builtin_shufflevector(halves, halves, 2, 3, 0, 1, 6, 7, 4, 5));
    } else {
        return reinterpret_cast<typename Lanes<Bytes>::Sums>(
            __builtin_shufflevector(halves, halves, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
    }
}

// The start row {r0, r1} as the loops carry it.
template <std::size_t Bytes>
[[gnu::always_inline]] inline PairedStart<Bytes> paired_start(CostRow start) noexcept {
    using Sums = typename Lanes<Bytes>::Sums;
    const Sums r0 = Sums{} + static_cast<std::uint64_t>(start.cell[0]);
    const Sums r1 = Sums{} + static_cast<std::uint64_t>(start.cell[1]);
    Sums row;
    if constexpr (Lanes<Bytes>::count == 4) {
        row = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
    } else {
        row = __builtin_shufflevector(r0, r1, 0, 8, 2, 10, 4, 12, 6, 14);
    }
    return PairedStart<Bytes>{row, swap_pairs<Bytes>(row)};
}

// Lane by lane min(start.row + same, start.swapped + other).
template <std::size_t Bytes>
[[gnu::always_inline]] inline typename Lanes<Bytes>::Cells crossed_minimum(const PairedStart<Bytes>& start,
                                                                           typename Lanes<Bytes>::Sums same,
                                                                           typename Lanes<Bytes>::Sums other) noexcept {
    using Cells = typename Lanes<Bytes>::Cells;
    const auto via_same = reinterpret_cast<Cells>(start.row + same);
    const auto via_other = reinterpret_cast<Cells>(start.swapped + other);
    return via_same > via_other ? via_other : via_same;
}

// Writes four rows from `out` on from a half block's lanes of the tables.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void write_crossed_rows(CostRow* out, const PairedStart<Bytes>& start, const Cost* same,
                                                      const Cost* other) noexcept {
    using Sums = typename Lanes<Bytes>::Sums;
    for (std::size_t lane = 0; lane < block_loop_8::half_lanes; lane += Lanes<Bytes>::count) {
        Sums same_lanes;
        Sums other_lanes;
        std::memcpy(&same_lanes, same + lane, sizeof same_lanes);
        std::memcpy(&other_lanes, other + lane, sizeof other_lanes);
        const auto rows = crossed_minimum(start, same_lanes, other_lanes);
        std::memcpy(out + lane / 2, &rows, sizeof rows);
    }
}

// Writes a block's eight rows from `out` on and moves `start` on to the next block's: row 8, made
// from the far tables' lanes 6 and 7 in every pair of lanes.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void run_crossed_block(CostRow* out, PairedStart<Bytes>& start, std::size_t pattern,
                                                     const block_loop_8::CrossedTables& tables) noexcept {
    constexpr std::size_t last_row = block_loop_8::half_lanes - 2;
    const std::size_t near = pattern % block_loop_8::near_pattern_count;
    write_crossed_rows(out, start, tables.near_same[near].data(), tables.near_other[near].data());
    write_crossed_rows(out + 4, start, tables.far_same[pattern].data(), tables.far_other[pattern].data());
    const auto next = reinterpret_cast<typename Lanes<Bytes>::Sums>(
        crossed_minimum(start, Lanes<Bytes>::repeat_pair(tables.far_same[pattern].data() + last_row),
                        Lanes<Bytes>::repeat_pair(tables.far_other[pattern].data() + last_row)));
    start = PairedStart<Bytes>{next, swap_pairs<Bytes>(next)};
}

// Writes rows[1 .. 8 * blocks] from rows[0] in blocks of eight, 64 symbols' kinds at a time, the
// eight blocks of a whole word unrolled. One body for both widths; each variant flattens it into
// its own function (below), which compiles it, and Kinds::of_64, with its instructions.
template <std::size_t Bytes, typename Kinds>
[[gnu::always_inline]] inline void run_crossed_blocks(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                                                      const block_loop_8::CrossedTables& tables) noexcept {
    PairedStart<Bytes> start = paired_start<Bytes>(rows[0]);
    constexpr std::size_t word_blocks = block_loop_8::blocks_per_kind_word;
    constexpr std::size_t word_symbols = word_blocks * block_loop_8::block_size;
    const std::size_t whole_words = blocks / word_blocks;
    CostRow* out = rows + 1;
    for (std::size_t word = 0; word < whole_words; ++word, out += word_symbols) {
        const std::uint64_t kinds = Kinds::of_64(symbols + word * word_symbols);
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

[[gnu::target("avx2"), gnu::flatten, gnu::noinline]] void run_crossed_blocks_avx2(
    CostRow* rows, const unsigned char* symbols, std::size_t blocks,
    const block_loop_8::CrossedTables& tables) noexcept {
    run_crossed_blocks<32, KindsAvx2>(rows, symbols, blocks, tables);
}

[[gnu::target("avx512f,avx512bw,avx512vl,avx2"), gnu::flatten, gnu::noinline]] void run_crossed_blocks_avx512(
    CostRow* rows, const unsigned char* symbols, std::size_t blocks,
    const block_loop_8::CrossedTables& tables) noexcept {
    run_crossed_blocks<64, KindsAvx512>(rows, symbols, blocks, tables);
}

// run_blocks_sse42 or run_blocks_avx2.
using BlockRun = CostRow(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                         const BlockTables& tables) noexcept;

// Writes rows[1 .. done] in blocks of four and returns `done`: as many symbols as the blocks may
// take where no sum can wrap (the signed comparison leaves the whole range to them), 64 symbols'
// kinds at a time; `tables` is where their tables are made.
[[gnu::always_inline]] inline std::size_t advance_blocks_4(CostRow* rows, const unsigned char* symbols,
                                                           std::size_t count, Cost cross_cost, Cost switch_cost,
                                                           BlockRun* run, BlockTables& tables) noexcept {
    const std::size_t done = symbols_in_blocks(whole_range, rows[0], count, cross_cost, switch_cost, block_size);
    if (done != 0) {
        make_block_tables(tables, cross_cost, switch_cost);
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

// run_crossed_blocks_avx2 or run_crossed_blocks_avx512.
using CrossedRun = void(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                        const block_loop_8::CrossedTables& tables) noexcept;

// The same in blocks of eight where `run_eight` is given, the call is long enough for them and
// the workspace is free (block_workspace.hpp), else in blocks of four, whose 2 KiB of tables stay
// on the stack. Inlined into each variant, so that the tables of eight are made with its
// instructions.
[[gnu::always_inline]] inline std::size_t advance_blocks(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                                         Cost cross_cost, Cost switch_cost, CrossedRun* run_eight,
                                                         BlockRun* run_four) noexcept {
    if (run_eight != nullptr && count >= block_loop_8::fewest_symbols) {
        const WorkspaceLease lease;
        if (BlockWorkspace* const workspace = lease.workspace(); workspace != nullptr) {
            const std::size_t done =
                symbols_in_blocks(whole_range, rows[0], count, cross_cost, switch_cost, block_loop_8::block_size);
            if (done != 0) {
                make_block_tables(workspace->four, cross_cost, switch_cost);
                block_loop_8::make_crossed_tables(workspace->eight, workspace->four);
                run_eight(rows, symbols, done / block_loop_8::block_size, workspace->eight);
            }
            return done;
        }
    }
    BlockTables tables;
    return advance_blocks_4(rows, symbols, count, cross_cost, switch_cost, run_four, tables);
}

}  // namespace

[[gnu::target("sse4.2")]] std::size_t advance_rows_sse42(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                                         Cost cross_cost, Cost switch_cost) noexcept {
    const std::size_t done = advance_blocks(rows, symbols, count, cross_cost, switch_cost, nullptr, &run_blocks_sse42);
    wrapping_steps(rows + done, symbols + done, count - done, cross_cost, switch_cost);
    return done;
}

[[gnu::target("avx2")]] std::size_t advance_rows_avx2(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                                      Cost cross_cost, Cost switch_cost) noexcept {
    const std::size_t done =
        advance_blocks(rows, symbols, count, cross_cost, switch_cost, &run_crossed_blocks_avx2, &run_blocks_avx2);
    wrapping_steps(rows + done, symbols + done, count - done, cross_cost, switch_cost);
    return done;
}

[[gnu::target("avx512f,avx512bw,avx512vl,avx2")]] std::size_t advance_rows_avx512(CostRow* rows,
                                                                                  const unsigned char* symbols,
                                                                                  std::size_t count, Cost cross_cost,
                                                                                  Cost switch_cost) noexcept {
    const std::size_t done =
        advance_blocks(rows, symbols, count, cross_cost, switch_cost, &run_crossed_blocks_avx512, &run_blocks_avx2);
    wrapping_steps_avx512(rows + done, symbols + done, count - done, cross_cost, switch_cost);
    return done;
}

}  // namespace costcore

#endif
