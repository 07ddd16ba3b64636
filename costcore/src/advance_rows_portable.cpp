// advance_rows in plain C++, for every processor: the blocks of four (blocks_of_four.hpp), which
// the compiler turns into vector code of the baseline instruction set (SSE2 on x86-64), and one
// symbol at a time wherever they cannot be used: with the sums known to stay in range, or
// wrapping, from where the range check says.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "advance_rows.hpp"
#include "block_workspace.hpp"
#include "blocks_of_four.hpp"
#include "range_check.hpp"
#include "wrapping_loops.hpp"

namespace costcore {

namespace {

using namespace blocks_of_four;

// The blocks take a minimum from the sign of a difference, which must not overflow: every sum of
// theirs must lie in [-2^62, 2^62 - 1].
constexpr std::uint64_t block_limit = (std::uint64_t{1} << 62) - 1;

// min(a, b) for a and b in [-2^62, 2^62 - 1], where a - b cannot overflow, from the sign of
// a - b: unlike a comparison, this has a vector form on every processor (SSE2 has no 64-bit
// comparison).
constexpr Cost min_below_2_62(Cost a, Cost b) noexcept {
    const Cost difference = a - b;
    return b + (difference & (difference >> 63));
}

// The eight bytes from `bytes` on, the first in the lowest bits, on any processor. Written as one
// expression, which compilers recognise as a single load (and a byte swap where needed).
inline std::uint64_t little_endian_word(const unsigned char* bytes) noexcept {
    using Word = std::uint64_t;
    return Word{bytes[0]} | Word{bytes[1]} << 8 | Word{bytes[2]} << 16 | Word{bytes[3]} << 24 | Word{bytes[4]} << 32 |
           Word{bytes[5]} << 40 | Word{bytes[6]} << 48 | Word{bytes[7]} << 56;
}

// The kinds of the 64 symbols from `symbols` on, bit i for symbol i. No assumption about the byte
// order: each word is put together from its bytes, and a byte's high bit is set exactly when it
// differs from '0' ((low seven bits + 0x7f) carries into bit 7 unless they are all 0, and never
// into the next byte). The multiplication gathers the eight high bits into the top byte in symbol
// order: byte i's bit, at 8i, lands at 56 + i through the term 2^(56 - 7i), and no two terms meet.
std::uint64_t kinds_of_64(const unsigned char* symbols) noexcept {
    constexpr std::uint64_t zeros = 0x3030303030303030;
    constexpr std::uint64_t low_bits = 0x7f7f7f7f7f7f7f7f;
    constexpr std::uint64_t lowest_bits = 0x0101010101010101;
    constexpr std::uint64_t gather = 0x0102040810204080;
    std::uint64_t kinds = 0;
    for (std::size_t word = 0; word < 8; ++word) {
        const std::uint64_t differences = little_endian_word(symbols + 8 * word) ^ zeros;
        const std::uint64_t high_bits = ((differences & low_bits) + low_bits) | differences;
        kinds |= (((high_bits >> 7) & lowest_bits) * gather >> 56) << (8 * word);
    }
    return kinds;
}

// Writes the rows of `count` blocks (at most 16) from `out` on, after `start`, the blocks' patterns
// in `kinds`, four bits each, the lowest first; returns the last row written. Each block's rows
// lane by lane, all alike, so that compilers make vector code of it; the next start row on its
// own, with plain minima, which are quicker on the chain than the sign form. Plain signed sums:
// the range argument says that they cannot overflow, and the sanitizer build checks it. Out of
// line: inlined into the loop over the kind words, GCC 12 makes it slower (recurrence_bench:
// advance_rows/portable/in_range).
[[gnu::noinline]] CostRow run_blocks(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                                     const FourBlockTables& tables) noexcept {
    Cost r0 = start.cell[0];
    Cost r1 = start.cell[1];
    for (std::size_t block = 0; block < count; ++block) {
        const auto [from0, from1] = next_products(kinds, tables);
        std::array<Cost, 2 * block_size> cells;
        for (std::size_t lane = 0; lane < cells.size(); ++lane) {
            cells[lane] = min_below_2_62(r0 + from0[lane], r1 + from1[lane]);
        }
        for (std::size_t j = 0; j < block_size; ++j) {
            out[block * block_size + j] = CostRow{{cells[2 * j], cells[2 * j + 1]}};
        }
        advance_start(r0, r1, from0, from1);
    }
    return CostRow{{r0, r1}};
}

// One symbol at a time where no sum can wrap but the blocks cannot be used: the last few symbols,
// and sums of the blocks that may reach 2^62 (faster here than through the wrapping loop:
// recurrence_bench, advance_rows/portable/above_2_62). Without wrap, min(p + cross_cost,
// p + there_and_back) is p + mismatch.
void in_range_steps(CostRow* rows, const unsigned char* symbols, std::size_t count, StepCosts costs) noexcept {
    const Cost change = costs.change();
    const Cost mismatch = costs.mismatch();
    // The stay terms come from tables indexed by kind, not from `kind ? a : b`: GCC turns that
    // choice into a branch on the symbol, which random symbols mispredict half the time.
    const Cost stay0_by_kind[2] = {1, mismatch};
    const Cost stay1_by_kind[2] = {mismatch, 1};
    Cost p0 = rows[0].cell[0];
    Cost p1 = rows[0].cell[1];
    for (std::size_t i = 0; i < count; ++i) {
        const auto kind = static_cast<std::size_t>(symbol_kind(symbols[i]));
        const Cost next0 = std::min(p0 + stay0_by_kind[kind], p1 + change);
        const Cost next1 = std::min(p1 + stay1_by_kind[kind], p0 + change);
        p0 = next0;
        p1 = next1;
        rows[i + 1] = CostRow{{p0, p1}};
    }
}

}  // namespace

std::size_t advance_rows_portable(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                  StepCosts costs) noexcept {
    const std::size_t blocked = range_check::symbols_in_blocks(block_limit, rows[0], count, costs, block_size);
    if (blocked != 0) {
        use_four_block_tables(
            costs, [&](const FourBlockTables& tables) __attribute__((always_inline)) {
                run_blocks_by_kind_word(
                    rows, symbols, blocked / block_size, tables,
                    [](const unsigned char* at) { return kinds_of_64(at); }, &run_blocks);
            });
    }
    // From the row the blocks reached: the in-range steps for as long as nothing can wrap.
    const std::size_t in_range = range_check::steps_without_wrap(rows[blocked], count - blocked, costs);
    if (in_range != 0) {
        in_range_steps(rows + blocked, symbols + blocked, in_range, costs);
    }
    const std::size_t done = blocked + in_range;
    wrapping_loops::wrapping_steps_portable(rows + done, symbols + done, count - done, costs);
    return blocked;
}

}  // namespace costcore
