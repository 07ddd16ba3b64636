// The crossed blocks of eight (crossed_blocks.hpp) for AVX2 and AVX-512: one body for both vector
// widths, a 256-bit register holding two rows and a 512-bit one four, and one block for each
// width's tables (run_block).
#include "crossed_blocks.hpp"

#if COSTTOOLS_X86_LOOPS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_workspace.hpp"
#include "range_check.hpp"

namespace costcore::crossed_blocks {

namespace {

// The kinds of the 64 symbols from `symbols` on, bit i for symbol i, in two comparisons with '0'
// (AVX2) or one (AVX-512). Members of a type, so that one body of the blocks takes either.
struct KindsAvx2 {
    [[gnu::target(COSTCORE_TARGET_AVX2)]] static inline std::uint64_t of_64(const unsigned char* symbols) noexcept {
        const __m256i zero = _mm256_set1_epi8('0');
        const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(symbols)), zero)));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(symbols + 32)), zero)));
        return ~(std::uint64_t{low} | std::uint64_t{high} << 32);
    }
};

struct KindsAvx512 {
    [[gnu::target(COSTCORE_TARGET_AVX512)]] static inline std::uint64_t of_64(const unsigned char* symbols) noexcept {
        return _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(symbols), _mm512_set1_epi8('0'));
    }
};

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
    [[gnu::target(COSTCORE_TARGET_AVX2)]] static inline void repeat_pair(const Cost* pair, Sums& repeated) noexcept {
        repeated = reinterpret_cast<Sums>(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair))));
    }
    // The upper row of `rows` in both halves: one vperm2i128.
    [[gnu::target(COSTCORE_TARGET_AVX2)]] static inline void repeat_upper_row(const Cells& rows,
                                                                              Sums& repeated) noexcept {
        const auto row = reinterpret_cast<__m256i>(rows);
        repeated = reinterpret_cast<Sums>(_mm256_permute2x128_si256(row, row, 0x11));
    }
};
template <>
struct Lanes<64> {
    using Sums = std::uint64_t __attribute__((vector_size(64)));
    using Cells = Cost __attribute__((vector_size(64)));
    using Halves = std::uint32_t __attribute__((vector_size(64)));
    static constexpr std::size_t count = 8;
    [[gnu::target(COSTCORE_TARGET_AVX512)]] static inline void repeat_pair(const Cost* pair, Sums& repeated) noexcept {
        using Pair = std::uint64_t __attribute__((vector_size(16)));
        Pair loaded;
        std::memcpy(&loaded, pair, sizeof loaded);
        repeated = __builtin_shufflevector(loaded, loaded, 0, 1, 0, 1, 0, 1, 0, 1);
    }
};

// A block's start row {r0, r1} as the loops carry it: r0, r1, r0, r1, ... in `row`, and swapped,
// r1, r0, r1, r0, ..., in `swapped` (CrossedNearTables). So the chain's step is vector
// sums and a signed minimum, as the rows are, and one in-lane shuffle (vpshufd), with no move
// between the scalar and the vector side.
template <std::size_t Bytes>
struct PairedStart {
    typename Lanes<Bytes>::Sums row;
    typename Lanes<Bytes>::Sums swapped;
};

// `start` carrying the row r0, r1, r0, r1, ... and its copy with the cells of each pair of lanes
// swapped, r1, r0, r1, r0, .... The swap as 32-bit lanes, so that the shuffle stays within each
// 128-bit lane: vpshufd, where GCC makes the same shuffle of 64-bit lanes a vpermq, which takes
// longer on the chain.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void carry(PairedStart<Bytes>& start, const typename Lanes<Bytes>::Sums& row) noexcept {
    using Sums = typename Lanes<Bytes>::Sums;
    using Halves = typename Lanes<Bytes>::Halves;
    const auto halves = reinterpret_cast<Halves>(row);
    start.row = row;
    if constexpr (Lanes<Bytes>::count == 4) {
        start.swapped = reinterpret_cast<Sums>(__builtin_shufflevector(halves, halves, 2, 3, 0, 1, 6, 7, 4, 5));
    } else {
        start.swapped = reinterpret_cast<Sums>(
            __builtin_shufflevector(halves, halves, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
    }
}

// The start row {r0, r1} as the loops carry it.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void carry_row(PairedStart<Bytes>& start, CostRow row) noexcept {
    using Sums = typename Lanes<Bytes>::Sums;
    const Sums r0 = Sums{} + static_cast<std::uint64_t>(row.cell[0]);
    const Sums r1 = Sums{} + static_cast<std::uint64_t>(row.cell[1]);
    if constexpr (Lanes<Bytes>::count == 4) {
        carry(start, __builtin_shufflevector(r0, r1, 0, 4, 2, 6));
    } else {
        carry(start, __builtin_shufflevector(r0, r1, 0, 8, 2, 10, 4, 12, 6, 14));
    }
}

// Lane by lane min(start.row + same, start.swapped + other), into `least`. Vectors go in and out
// by reference: these helpers have no target of their own, and a vector passed by value would
// take another calling convention than the variant's (Clang refuses it).
template <std::size_t Bytes>
[[gnu::always_inline]] inline void crossed_minimum(const PairedStart<Bytes>& start,
                                                   const typename Lanes<Bytes>::Sums& same,
                                                   const typename Lanes<Bytes>::Sums& other,
                                                   typename Lanes<Bytes>::Cells& least) noexcept {
    using Cells = typename Lanes<Bytes>::Cells;
    const auto via_same = reinterpret_cast<Cells>(start.row + same);
    const auto via_other = reinterpret_cast<Cells>(start.swapped + other);
    least = via_same > via_other ? via_other : via_same;
}

// Writes four rows from `out` on from a half block's lanes of the tables; `last` keeps the
// register that held the fourth.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void write_crossed_rows(CostRow* out, const PairedStart<Bytes>& start, const Cost* same,
                                                      const Cost* other, typename Lanes<Bytes>::Cells& last) noexcept {
    using Sums = typename Lanes<Bytes>::Sums;
    for (std::size_t lane = 0; lane < half_lanes; lane += Lanes<Bytes>::count) {
        Sums same_lanes;
        Sums other_lanes;
        std::memcpy(&same_lanes, same + lane, sizeof same_lanes);
        std::memcpy(&other_lanes, other + lane, sizeof other_lanes);
        crossed_minimum(start, same_lanes, other_lanes, last);
        std::memcpy(out + lane / 2, &last, sizeof last);
    }
}

// Writes a block's eight rows from `out` on and moves `start` on to the next block's: row 8, made
// from the far tables' lanes 6 and 7 in every pair of lanes. AVX-512's.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void run_block(CostRow* out, PairedStart<Bytes>& start, std::size_t pattern,
                                             const CrossedEightTables& tables) noexcept {
    constexpr std::size_t last_row = half_lanes - 2;
    const std::size_t near = pattern % near_pattern_count;
    typename Lanes<Bytes>::Cells last;
    write_crossed_rows(out, start, tables.near.same[near].data(), tables.near.other[near].data(), last);
    write_crossed_rows(out + 4, start, tables.far_same[pattern].data(), tables.far_other[pattern].data(), last);
    typename Lanes<Bytes>::Sums last_same;
    typename Lanes<Bytes>::Sums last_other;
    Lanes<Bytes>::repeat_pair(tables.far_same[pattern].data() + last_row, last_same);
    Lanes<Bytes>::repeat_pair(tables.far_other[pattern].data() + last_row, last_other);
    typename Lanes<Bytes>::Cells next;
    crossed_minimum(start, last_same, last_other, next);
    carry(start, reinterpret_cast<typename Lanes<Bytes>::Sums>(next));
}

// The same from SplitEightTables, two rows a register (AVX2's): rows 5 .. 8 made from row 4,
// carried as a start row, by the last four kinds' near tables, off the chain; the next start row
// from P_8 by a broadcast load of each half, as from the far tables.
[[gnu::always_inline]] inline void run_block(CostRow* out, PairedStart<32>& start, std::size_t pattern,
                                             const SplitEightTables& tables) noexcept {
    using Sums = Lanes<32>::Sums;
    const std::size_t first = pattern % near_pattern_count;
    const std::size_t last = pattern / near_pattern_count;
    Lanes<32>::Cells rows;
    write_crossed_rows(out, start, tables.near.same[first].data(), tables.near.other[first].data(), rows);
    Sums row_four;
    Lanes<32>::repeat_upper_row(rows, row_four);
    PairedStart<32> middle;
    carry(middle, row_four);
    write_crossed_rows(out + 4, middle, tables.near.same[last].data(), tables.near.other[last].data(), rows);
    Sums next_same;
    Sums next_other;
    Lanes<32>::repeat_pair(tables.next_start[pattern].same.data(), next_same);
    Lanes<32>::repeat_pair(tables.next_start[pattern].other.data(), next_other);
    Lanes<32>::Cells next;
    crossed_minimum(start, next_same, next_other, next);
    carry(start, reinterpret_cast<Sums>(next));
}

// Writes rows[1 .. 8 * blocks] from rows[0] in blocks of eight, 64 symbols' kinds at a time, the
// eight blocks of a whole word unrolled. One body for both widths and their tables; each variant
// flattens it into its own function (below), which compiles it, and Kinds::of_64, with its
// instructions.
template <std::size_t Bytes, typename Kinds, typename Tables>
[[gnu::always_inline]] inline void run_crossed_blocks(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                                                      const Tables& tables) noexcept {
    PairedStart<Bytes> start;
    carry_row(start, rows[0]);
    constexpr std::size_t word_blocks = blocks_per_kind_word;
    constexpr std::size_t word_symbols = word_blocks * block_size;
    const std::size_t whole_words = blocks / word_blocks;
    CostRow* out = rows + 1;
    for (std::size_t word = 0; word < whole_words; ++word, out += word_symbols) {
        const std::uint64_t kinds = Kinds::of_64(symbols + word * word_symbols);
#pragma GCC unroll 8
        for (std::size_t block = 0; block < word_blocks; ++block) {
            const auto pattern = static_cast<std::size_t>(kinds >> (block * block_size));
            run_block(out + block * block_size, start, pattern % pattern_count, tables);
        }
    }
    const std::size_t rest = blocks % word_blocks;
    std::uint64_t kinds = kind_word(symbols + whole_words * word_symbols, rest * block_size);
    for (std::size_t block = 0; block < rest; ++block, kinds >>= block_size) {
        run_block(out + block * block_size, start, static_cast<std::size_t>(kinds % pattern_count), tables);
    }
}

[[gnu::target(COSTCORE_TARGET_AVX2), gnu::flatten, gnu::noinline]] void run_crossed_blocks_avx2(
    CostRow* rows, const unsigned char* symbols, std::size_t blocks, const SplitEightTables& tables) noexcept {
    run_crossed_blocks<32, KindsAvx2>(rows, symbols, blocks, tables);
}

[[gnu::target(COSTCORE_TARGET_AVX512), gnu::flatten, gnu::noinline]] void run_crossed_blocks_avx512(
    CostRow* rows, const unsigned char* symbols, std::size_t blocks, const CrossedEightTables& tables) noexcept {
    run_crossed_blocks<64, KindsAvx512>(rows, symbols, blocks, tables);
}

// The blocks of eight for a call, with the variant's tables (`tables` of the workspace) made and
// run by `run`; nothing where the call is too short for them or another call holds the
// workspace. Inlined into each entry below, so that the tables are made with its instructions.
template <typename Tables>
[[gnu::always_inline]] inline std::optional<std::size_t> take_crossed_blocks(
    CostRow* rows, const unsigned char* symbols, std::size_t count, StepCosts costs, Tables BlockWorkspace::*tables,
    void (*run)(CostRow*, const unsigned char*, std::size_t, const Tables&) noexcept) noexcept {
    if (count < fewest_symbols) {
        return std::nullopt;
    }
    const WorkspaceLease lease;
    BlockWorkspace* const workspace = lease.workspace();
    if (workspace == nullptr) {
        return std::nullopt;
    }
    const std::size_t done =
        range_check::symbols_in_blocks(range_check::whole_range, rows[0], count, costs, block_size);
    if (done != 0) {
        blocks_of_four::make_four_block_tables(workspace->four, costs);
        make_eight_tables(workspace->*tables, workspace->four);
        run(rows, symbols, done / block_size, workspace->*tables);
    }
    return done;
}

}  // namespace

[[gnu::target(COSTCORE_TARGET_AVX2)]] std::optional<std::size_t> crossed_blocks_avx2(CostRow* rows,
                                                                                     const unsigned char* symbols,
                                                                                     std::size_t count,
                                                                                     StepCosts costs) noexcept {
    return take_crossed_blocks(rows, symbols, count, costs, &BlockWorkspace::split, &run_crossed_blocks_avx2);
}

[[gnu::target(COSTCORE_TARGET_AVX512)]] std::optional<std::size_t> crossed_blocks_avx512(CostRow* rows,
                                                                                         const unsigned char* symbols,
                                                                                         std::size_t count,
                                                                                         StepCosts costs) noexcept {
    return take_crossed_blocks(rows, symbols, count, costs, &BlockWorkspace::crossed, &run_crossed_blocks_avx512);
}

}  // namespace costcore::crossed_blocks

#endif
