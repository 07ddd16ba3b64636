#include "block_loop.hpp"

#include <algorithm>
#include <cstdint>

namespace costcore::block_loop {

namespace {

// m[a][b]: what passing from state b before to state a after costs, over one or more symbols.
using Matrix = std::array<std::array<Cost, 2>, 2>;

Matrix symbol_matrix(unsigned kind, Cost change_then_match, Cost mismatch) noexcept {
    const Cost t = change_then_match;
    return kind == 0 ? Matrix{{{1, t}, {t, mismatch}}} : Matrix{{{mismatch, t}, {t, 1}}};
}

// The (min, +) product: `earlier`, then `later`.
Matrix followed_by(const Matrix& earlier, const Matrix& later) noexcept {
    Matrix product{};
    for (std::size_t a = 0; a < 2; ++a) {
        for (std::size_t c = 0; c < 2; ++c) {
            product[a][c] = std::min(later[a][0] + earlier[0][c], later[a][1] + earlier[1][c]);
        }
    }
    return product;
}

// min(a, b) for |a|, |b| < 2^62, where a - b cannot overflow, from the sign of a - b: unlike a
// comparison, this has a vector form on every processor (SSE2 has no 64-bit comparison).
constexpr Cost min_below_2_62(Cost a, Cost b) noexcept {
    const Cost difference = a - b;
    return b + (difference & (difference >> 63));
}

}  // namespace

BlockTables make_block_tables(Cost cross_cost, Cost switch_cost) noexcept {
    const Cost change_then_match = switch_cost + 1;
    // With cross_cost 5 and switch_cost 1 this is min(5, 2 + 1) = 3.
    const Cost mismatch = std::min(cross_cost, change_then_match + switch_cost);
    BlockTables tables{};
    for (unsigned pattern = 0; pattern < pattern_count; ++pattern) {
        // Starts from symbol 0's matrix because a (min, +) identity would need an infinite entry,
        // whose sums could wrap.
        Matrix product = symbol_matrix(pattern & 1, change_then_match, mismatch);
        for (std::size_t j = 0; j < block_size; ++j) {
            if (j != 0) {
                // The product does not commute, so the new symbol must be the later factor.
                product = followed_by(product, symbol_matrix((pattern >> j) & 1, change_then_match, mismatch));
            }
            // With those costs, pattern 2 (kinds 0, 1) stores 4, 3 and 5, 4 at j = 1.
            for (std::size_t a = 0; a < 2; ++a) {
                tables.from_cell0[pattern][2 * j + a] = product[a][0];
                tables.from_cell1[pattern][2 * j + a] = product[a][1];
            }
        }
    }
    return tables;
}

namespace {

// The eight bytes from `bytes` on, the first in the lowest bits, on any processor. Written as one
// expression, which compilers recognise as a single load (and a byte swap where needed).
inline std::uint64_t little_endian_word(const unsigned char* bytes) noexcept {
    using Word = std::uint64_t;
    return Word{bytes[0]} | Word{bytes[1]} << 8 | Word{bytes[2]} << 16 | Word{bytes[3]} << 24 |
           Word{bytes[4]} << 32 | Word{bytes[5]} << 40 | Word{bytes[6]} << 48 | Word{bytes[7]} << 56;
}

}  // namespace

// No assumption about the byte order: each word is put together from its bytes, and a byte's high
// bit is set exactly when it differs from '0' ((low seven bits + 0x7f) carries into bit 7 unless
// they are all 0, and never into the next byte). The multiplication gathers the eight high bits
// into the top byte in symbol order: byte i's bit, at 8i, lands at 56 + i through the term
// 2^(56 - 7i), and no two terms meet.
std::uint64_t portable_kinds(const unsigned char* symbols) noexcept {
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

// Each block's rows lane by lane, all alike, so that compilers make vector code of it; the next
// start row on its own, with plain minima, which are quicker on the chain than the sign form.
// Plain signed sums: the range argument says that they cannot overflow, and the sanitizer build
// checks it.
CostRow portable_run(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                     const BlockTables& tables) noexcept {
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

// Without wrap, min(p + cross_cost, p + there_and_back) is p + min(cross_cost, there_and_back).
void in_range_steps(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                    Cost switch_cost) noexcept {
    const Cost change_then_match = switch_cost + 1;
    const Cost mismatch = std::min(cross_cost, change_then_match + switch_cost);
    // The stay terms come from tables indexed by kind, not from `kind ? a : b`: GCC turns that
    // choice into a branch on the symbol, which random symbols mispredict half the time.
    const Cost stay0_by_kind[2] = {1, mismatch};
    const Cost stay1_by_kind[2] = {mismatch, 1};
    Cost p0 = rows[0].cell[0];
    Cost p1 = rows[0].cell[1];
    for (std::size_t i = 0; i < count; ++i) {
        const auto kind = static_cast<std::size_t>(symbol_kind(symbols[i]));
        const Cost next0 = std::min(p0 + stay0_by_kind[kind], p1 + change_then_match);
        const Cost next1 = std::min(p1 + stay1_by_kind[kind], p0 + change_then_match);
        p0 = next0;
        p1 = next1;
        rows[i + 1] = CostRow{{p0, p1}};
    }
}

// For the matching cell both stay terms are 1, so the three-way minimum there is exactly the
// recurrence's two candidates.
void wrapping_steps(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                    Cost switch_cost) noexcept {
    const Cost change_then_match = wrapping_add(switch_cost, 1);
    const Cost there_and_back = wrapping_add(change_then_match, switch_cost);
    Cost p0 = rows[0].cell[0];
    Cost p1 = rows[0].cell[1];
    for (std::size_t i = 0; i < count; ++i) {
        const bool kind1 = symbol_kind(symbols[i]) == 1;
        const Cost stay0_a = kind1 ? cross_cost : 1;
        const Cost stay0_b = kind1 ? there_and_back : 1;
        const Cost stay1_a = kind1 ? 1 : cross_cost;
        const Cost stay1_b = kind1 ? 1 : there_and_back;
        const Cost next0 = std::min(std::min(wrapping_add(p0, stay0_a), wrapping_add(p0, stay0_b)),
                                    wrapping_add(p1, change_then_match));
        const Cost next1 = std::min(std::min(wrapping_add(p1, stay1_a), wrapping_add(p1, stay1_b)),
                                    wrapping_add(p0, change_then_match));
        p0 = next0;
        p1 = next1;
        rows[i + 1] = CostRow{{p0, p1}};
    }
}

}  // namespace costcore::block_loop
