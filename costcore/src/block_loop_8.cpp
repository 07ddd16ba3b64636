#include "block_loop_8.hpp"

#include <algorithm>

namespace costcore::block_loop_8 {

namespace {

// A product less 2^63, as the row tables hold it: a carried start cell plus it is the plain sum.
constexpr Cost less_bias(Cost product) noexcept { return wrapping_loop::plain(static_cast<Carried>(product)); }

// The products of pattern `pattern`'s last four kinds (P_1 .. P_4 of `last`) after those of its
// first four (P_4 of `first`): P_5 .. P_8, lanes as in block_loop::BlockTables. Each is a row
// made from a start row, in the way the loops make theirs: P_{4 + j}[a][c] is
// min(P_j(last)[a][0] + P_4(first)[0][c], P_j(last)[a][1] + P_4(first)[1][c]).
void fill_far(BlockTables& tables, std::size_t pattern, const block_loop::BlockTables& near,
              std::size_t first, std::size_t last) noexcept {
    constexpr std::size_t p4 = 2 * (block_loop::block_size - 1);  // lanes of P_4: row a at p4 + a
    const Cost* const last0 = near.from_cell0[last].data();
    const Cost* const last1 = near.from_cell1[last].data();
    const Cost first00 = near.from_cell0[first][p4];
    const Cost first10 = near.from_cell0[first][p4 + 1];
    const Cost first01 = near.from_cell1[first][p4];
    const Cost first11 = near.from_cell1[first][p4 + 1];
    for (std::size_t lane = 0; lane < half_lanes; ++lane) {
        tables.far_from0[pattern][lane] = less_bias(std::min(last0[lane] + first00, last1[lane] + first10));
        tables.far_from1[pattern][lane] = less_bias(std::min(last0[lane] + first01, last1[lane] + first11));
    }
    constexpr std::size_t p8 = half_lanes - 2;
    tables.next[pattern] = {static_cast<Carried>(tables.far_from0[pattern][p8]) ^ wrapping_loop::sign_bit,
                            static_cast<Carried>(tables.far_from1[pattern][p8]) ^ wrapping_loop::sign_bit,
                            static_cast<Carried>(tables.far_from0[pattern][p8 + 1]) ^ wrapping_loop::sign_bit,
                            static_cast<Carried>(tables.far_from1[pattern][p8 + 1]) ^ wrapping_loop::sign_bit};
}

}  // namespace

void make_block_tables(BlockTables& tables, Cost cross_cost, Cost switch_cost) noexcept {
    const block_loop::BlockTables near = block_loop::make_block_tables(cross_cost, switch_cost);
    for (std::size_t pattern = 0; pattern < near_pattern_count; ++pattern) {
        for (std::size_t lane = 0; lane < half_lanes; ++lane) {
            tables.near_from0[pattern][lane] = less_bias(near.from_cell0[pattern][lane]);
            tables.near_from1[pattern][lane] = less_bias(near.from_cell1[pattern][lane]);
        }
    }
    for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
        fill_far(tables, pattern, near, pattern % near_pattern_count, pattern / near_pattern_count);
    }
}

}  // namespace costcore::block_loop_8
