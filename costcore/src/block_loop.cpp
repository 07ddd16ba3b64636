#include "block_loop.hpp"

#include <algorithm>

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

}  // namespace

BlockTables make_block_tables(Cost cross_cost, Cost switch_cost) noexcept {
    const Cost change_then_match = switch_cost + 1;
    const Cost mismatch = std::min(cross_cost, change_then_match + switch_cost);
    BlockTables tables{};
    for (unsigned pattern = 0; pattern < pattern_count; ++pattern) {
        Matrix product = symbol_matrix(pattern & 1, change_then_match, mismatch);
        for (std::size_t j = 0; j < block_size; ++j) {
            if (j != 0) {
                product = followed_by(product, symbol_matrix((pattern >> j) & 1, change_then_match, mismatch));
            }
            for (std::size_t a = 0; a < 2; ++a) {
                tables.from_cell0[pattern][2 * j + a] = product[a][0];
                tables.from_cell1[pattern][2 * j + a] = product[a][1];
            }
        }
    }
    return tables;
}

// Plain signed sums throughout: the range argument says they cannot overflow, and the sanitizer
// build checks that it is right.
void portable_blocks(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                     const BlockTables& tables) noexcept {
    Cost r0 = rows[0].cell[0];
    Cost r1 = rows[0].cell[1];
    for (std::size_t block = 0; block < blocks; ++block) {
        const unsigned pattern = block_pattern(symbols + block * block_size);
        const auto& from0 = tables.from_cell0[pattern];
        const auto& from1 = tables.from_cell1[pattern];
        // The next block's start row first: it is all that the next block waits for.
        const Cost next0 = std::min(r0 + from0[6], r1 + from1[6]);
        const Cost next1 = std::min(r0 + from0[7], r1 + from1[7]);
        CostRow* const out = rows + block * block_size + 1;
        for (std::size_t j = 0; j + 1 < block_size; ++j) {
            out[j] = CostRow{{std::min(r0 + from0[2 * j], r1 + from1[2 * j]),
                              std::min(r0 + from0[2 * j + 1], r1 + from1[2 * j + 1])}};
        }
        out[block_size - 1] = CostRow{{next0, next1}};
        r0 = next0;
        r1 = next1;
    }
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
