// The (min, +) products of four symbols' matrices (blocks_of_four.hpp), made once per call.
#include "blocks_of_four.hpp"

#include <algorithm>
#include <cstdint>

namespace costcore::blocks_of_four {

namespace {

// m[a][b]: what passing from state b before to state a after costs, over one or more symbols.
using Matrix = std::array<std::array<Cost, 2>, 2>;

Matrix symbol_matrix(unsigned kind, StepCosts costs) noexcept {
    const Cost change = costs.change();
    const Cost mismatch = costs.mismatch();
    return kind == 0 ? Matrix{{{1, change}, {change, mismatch}}} : Matrix{{{mismatch, change}, {change, 1}}};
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

void make_four_block_tables(FourBlockTables& tables, StepCosts costs) noexcept {
    for (unsigned pattern = 0; pattern < pattern_count; ++pattern) {
        Matrix product = symbol_matrix(pattern & 1, costs);
        for (std::size_t j = 0; j < block_size; ++j) {
            if (j != 0) {
                product = followed_by(product, symbol_matrix((pattern >> j) & 1, costs));
            }
            for (std::size_t a = 0; a < 2; ++a) {
                tables.from_cell0[pattern][2 * j + a] = product[a][0];
                tables.from_cell1[pattern][2 * j + a] = product[a][1];
            }
        }
    }
}

}  // namespace costcore::blocks_of_four
