// The two-state least-cost recurrence shared by both programs.
//
// Every sum wraps modulo 2^64 (it is formed in unsigned arithmetic, so the wrap is defined
// behaviour), and every minimum compares signed values. Callers rely on this exactly: a wrapped
// answer is still the answer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace costcore {

using Cost = std::int64_t;

// The least costs after a prefix of the symbols: cell[s] is the cost of ending in state s.
struct CostRow {
    std::array<Cost, 2> cell;

    friend constexpr bool operator==(const CostRow&, const CostRow&) = default;
};

// Two's-complement sum: wraps instead of overflowing.
constexpr Cost wrapping_add(Cost a, Cost b) noexcept {
    return static_cast<Cost>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// The state a symbol matches: 0 for the byte '0', 1 for every other byte.
constexpr int symbol_kind(unsigned char symbol) noexcept { return symbol == '0' ? 0 : 1; }

// The row before any symbol: standing in state 1 costs one change of state.
constexpr CostRow initial_row(Cost switch_cost) noexcept { return CostRow{{0, switch_cost}}; }

// The two costs of an instance and the step costs the recurrence forms from them, each made here
// alone, in wrapping sums (docs/recurrence.md gives them the letters t, w and m).
struct StepCosts {
    Cost cross_cost;
    Cost switch_cost;

    // switch_cost + 1: changing state and then meeting the symbol in the state it matches.
    constexpr Cost change() const noexcept { return wrapping_add(switch_cost, 1); }
    // 2 * switch_cost + 1: changing state and back again, to stay where the symbol does not match.
    constexpr Cost there_and_back() const noexcept { return wrapping_add(change(), switch_cost); }
    // min(cross_cost, there_and_back()): where no sum wraps, the cheaper of the two ways to stay in
    // the state a symbol does not match.
    constexpr Cost mismatch() const noexcept { return std::min(cross_cost, there_and_back()); }
};

// The row after one more symbol. The matching cell is settled first, then the other one; these
// five candidates are the whole set (none pays cross_cost together with a change of state).
constexpr CostRow advance_row(CostRow previous, unsigned char symbol, Cost cross_cost, Cost switch_cost) noexcept {
    const StepCosts costs{cross_cost, switch_cost};
    const int k = symbol_kind(symbol);
    const int o = 1 - k;
    const Cost p_match = previous.cell[static_cast<std::size_t>(k)];
    const Cost p_other = previous.cell[static_cast<std::size_t>(o)];

    const Cost match = std::min(wrapping_add(p_match, 1), wrapping_add(p_other, costs.change()));
    Cost other = std::min(wrapping_add(p_other, cross_cost), wrapping_add(p_other, costs.there_and_back()));
    other = std::min(other, wrapping_add(p_match, costs.change()));

    CostRow next{};
    next.cell[static_cast<std::size_t>(k)] = match;
    next.cell[static_cast<std::size_t>(o)] = other;
    return next;
}

// The answer for a last row: the smaller cell, compared as signed values.
constexpr Cost final_cost(CostRow last) noexcept { return std::min(last.cell[0], last.cell[1]); }

// Writes rows[1..count] from rows[0] and the first `count` symbols: rows[i + 1] is
// advance_row(rows[i], symbols[i], ...), exactly, wrapped sums included. This is the hot loop of
// both programs; it runs the fastest variant that this processor has the instructions for, picked
// on the first call (the variants are in costcore/src/advance_rows.hpp; costcore/README.md).
void advance_rows(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                  Cost switch_cost) noexcept;

}  // namespace costcore
