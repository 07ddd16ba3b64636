// The range check: how many symbols from a row the blocks may take, or the in-range steps, with
// no sum leaving the range where their minimum holds, so that they are exact. The argument, with
// its letters and bounds, is in docs/recurrence.md ("The range check").
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "costcore/recurrence.hpp"

namespace costcore::range_check {

// The widest range there is: the x86 variants compare signed values, so their blocks take it all.
inline constexpr std::uint64_t whole_range = std::numeric_limits<Cost>::max();

constexpr std::uint64_t magnitude(Cost value) noexcept {
    const auto bits = static_cast<std::uint64_t>(value);
    return value < 0 ? 0 - bits : bits;
}

// How many symbols, from a row whose larger cell is `high`, keep high + (n - 1) * rise + last
// at most `limit`, with rise >= 1 and last >= 1; 0 where not even one does. Unsigned: the room
// between a negative `high` and `limit` may exceed the largest cost.
constexpr std::uint64_t steps_below(std::uint64_t limit, Cost high, Cost rise, Cost last) noexcept {
    if (high > static_cast<Cost>(limit)) {
        return 0;
    }
    const std::uint64_t room = limit - static_cast<std::uint64_t>(high);
    const auto last_bits = static_cast<std::uint64_t>(last);
    return last_bits > room ? 0 : (room - last_bits) / static_cast<std::uint64_t>(rise) + 1;
}

// How many symbols, from a row whose smaller cell is `low`, keep low + min(fall, n * fall) at
// least -limit - 1, with fall <= 1; all of them where a step never goes down.
constexpr std::uint64_t steps_above(std::uint64_t limit, Cost low, Cost fall) noexcept {
    constexpr std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    const Cost bottom = -static_cast<Cost>(limit) - 1;
    if (low < bottom) {
        // Below the range already, which only a step that goes up can mend.
        const std::uint64_t short_by = static_cast<std::uint64_t>(bottom) - static_cast<std::uint64_t>(low);
        return fall >= 0 && static_cast<std::uint64_t>(fall) >= short_by ? all : 0;
    }
    return fall >= 0 ? all : (static_cast<std::uint64_t>(low) - static_cast<std::uint64_t>(bottom)) / magnitude(fall);
}

// How many of the `count` symbols from `start` on blocks of `block_symbols` symbols may take: a
// multiple of block_symbols, at most `count`, such that no candidate of the recurrence for those
// rows leaves the signed 64-bit range, and no sum of the blocks or entry or partial sum of their
// tables leaves [-limit - 1, limit] (the range where the variant's minimum holds). The rest of
// the symbols go one at a time.
constexpr std::size_t symbols_in_blocks(std::uint64_t limit, CostRow start, std::size_t count, StepCosts costs,
                                        std::size_t block_symbols) noexcept {
    const std::uint64_t whole_blocks = count / block_symbols * block_symbols;
    // there_and_back must be formed without overflow.
    constexpr Cost largest_switch = (std::numeric_limits<Cost>::max() - 1) / 2;
    if (whole_blocks == 0 || costs.switch_cost > largest_switch || costs.switch_cost < -largest_switch - 1) {
        return 0;
    }
    const Cost change = costs.change();
    const Cost mismatch = costs.mismatch();
    const Cost rise = std::max(Cost{1}, change);
    const Cost fall = std::min({Cost{1}, change, mismatch});
    const Cost table_top = std::max({Cost{1}, change, mismatch});
    const Cost largest_step = std::max({Cost{1}, change, costs.cross_cost, costs.there_and_back()});
    const std::uint64_t table_steps = static_cast<std::uint64_t>(block_symbols);
    if (static_cast<std::uint64_t>(table_top) > limit / table_steps ||
        (fall < 0 && magnitude(fall) > (limit + 1) / table_steps)) {
        return 0;
    }
    const Cost high = std::max(start.cell[0], start.cell[1]);
    const Cost low = std::min(start.cell[0], start.cell[1]);
    const std::uint64_t proven =
        std::min({steps_below(whole_range, high, rise, largest_step),
                  steps_below(limit, high, rise, std::max(rise, mismatch)), steps_above(limit, low, fall)});
    return static_cast<std::size_t>(std::min(whole_blocks, proven / table_steps * table_steps));
}

// How many of the `count` symbols from `start` on the recurrence takes with no sum wrapping, one
// symbol at a time: the in-range steps' share.
constexpr std::size_t steps_without_wrap(CostRow start, std::size_t count, StepCosts costs) noexcept {
    return symbols_in_blocks(whole_range, start, count, costs, 1);
}

}  // namespace costcore::range_check
