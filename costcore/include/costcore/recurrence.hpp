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
#include <limits>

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

// The row after one more symbol. The matching cell is settled first, then the other one; these
// five candidates are the whole set (none pays cross_cost together with a change of state).
constexpr CostRow advance_row(CostRow previous, unsigned char symbol, Cost cross_cost,
                              Cost switch_cost) noexcept {
    const int k = symbol_kind(symbol);
    const int o = 1 - k;
    const Cost p_match = previous.cell[static_cast<std::size_t>(k)];
    const Cost p_other = previous.cell[static_cast<std::size_t>(o)];
    const Cost change_then_match = wrapping_add(switch_cost, 1);

    const Cost match = std::min(wrapping_add(p_match, 1), wrapping_add(p_other, change_then_match));
    Cost other = std::min(wrapping_add(p_other, cross_cost),
                          wrapping_add(wrapping_add(p_other, change_then_match), switch_cost));
    other = std::min(other, wrapping_add(p_match, change_then_match));

    CostRow next{};
    next.cell[static_cast<std::size_t>(k)] = match;
    next.cell[static_cast<std::size_t>(o)] = other;
    return next;
}

// The answer for a last row: the smaller cell, compared as signed values.
constexpr Cost final_cost(CostRow last) noexcept { return std::min(last.cell[0], last.cell[1]); }

namespace detail {

constexpr std::uint64_t magnitude(Cost value) noexcept {
    const auto bits = static_cast<std::uint64_t>(value);
    return value < 0 ? 0 - bits : bits;
}

}  // namespace detail

// True when no candidate formed while advancing `steps` symbols from `start` can exceed `limit`
// (at most the largest cost) in magnitude. Each step adds at most
// max(1, |cross_cost|, |2 * switch_cost + 1|) to the largest magnitude in the row, so a bound on
// the last step bounds them all.
constexpr bool sums_stay_within(std::uint64_t limit, CostRow start, std::uint64_t steps, Cost cross_cost,
                                Cost switch_cost) noexcept {
    constexpr std::uint64_t max_cost = std::numeric_limits<Cost>::max();
    const std::uint64_t switch_magnitude = detail::magnitude(switch_cost);
    const std::uint64_t cross_magnitude = detail::magnitude(cross_cost);
    if (switch_magnitude > max_cost / 4 || cross_magnitude > max_cost / 2) {
        return false;
    }
    const std::uint64_t step_bound =
        std::max({std::uint64_t{1}, cross_magnitude, detail::magnitude(2 * switch_cost + 1)});
    const std::uint64_t start_bound =
        std::max(detail::magnitude(start.cell[0]), detail::magnitude(start.cell[1]));
    if (start_bound > limit) {
        return false;
    }
    return steps <= (limit - start_bound) / step_bound;
}

// True when no candidate formed while advancing `steps` symbols from `start` can leave the signed
// 64-bit range.
constexpr bool sums_stay_in_range(CostRow start, std::uint64_t steps, Cost cross_cost,
                                  Cost switch_cost) noexcept {
    return sums_stay_within(std::numeric_limits<Cost>::max(), start, steps, cross_cost, switch_cost);
}

// The signature of advance_rows and of each of its variants (costcore/recurrence_variants.hpp).
using AdvanceRowsFunction = void(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                 Cost cross_cost, Cost switch_cost) noexcept;

// advance_rows in plain C++, for every platform: the variant the others are held to.
void advance_rows_portable(CostRow* rows, const unsigned char* symbols, std::size_t count,
                           Cost cross_cost, Cost switch_cost) noexcept;

namespace detail {

// The fastest variant of advance_rows that this processor runs, chosen on the first call.
AdvanceRowsFunction* chosen_advance_rows() noexcept;

}  // namespace detail

// Writes rows[1..count] from rows[0] and the first `count` symbols: rows[i + 1] is
// advance_row(rows[i], symbols[i], ...), exactly, wrapped sums included. This is the hot loop of
// both programs; where no sum can wrap it takes four symbols a step (costcore/src/block_loop.hpp
// says how), and the variant that runs is picked once for this processor.
inline void advance_rows(CostRow* rows, const unsigned char* symbols, std::size_t count,
                         Cost cross_cost, Cost switch_cost) noexcept {
#if defined(COSTCORE_PORTABLE_ONLY)
    // Only for the benchmark that holds the portable loop against the chosen one.
    advance_rows_portable(rows, symbols, count, cross_cost, switch_cost);
#else
    detail::chosen_advance_rows()(rows, symbols, count, cross_cost, switch_cost);
#endif
}

}  // namespace costcore
