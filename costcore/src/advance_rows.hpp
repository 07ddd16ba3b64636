// The variants of advance_rows, one named function each, and the range checks that tell them when
// no sum can wrap. Private to costcore, its tests, benchmarks and fuzzers: the programs call
// advance_rows alone (costcore/recurrence.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "costcore/cpu_features.hpp"
#include "costcore/recurrence.hpp"

namespace costcore {

constexpr std::uint64_t magnitude(Cost value) noexcept {
    const auto bits = static_cast<std::uint64_t>(value);
    return value < 0 ? 0 - bits : bits;
}

// True when no candidate formed while advancing `steps` symbols from `start` can exceed `limit`
// (at most the largest cost) in magnitude. Each step adds at most
// max(1, |cross_cost|, |2 * switch_cost + 1|) to the largest magnitude in the row, so a bound on
// the last step bounds them all.
constexpr bool sums_stay_within(std::uint64_t limit, CostRow start, std::uint64_t steps, Cost cross_cost,
                                Cost switch_cost) noexcept {
    constexpr std::uint64_t max_cost = std::numeric_limits<Cost>::max();
    const std::uint64_t switch_magnitude = magnitude(switch_cost);
    const std::uint64_t cross_magnitude = magnitude(cross_cost);
    if (switch_magnitude > max_cost / 4 || cross_magnitude > max_cost / 2) {
        return false;
    }
    const std::uint64_t step_bound = std::max({std::uint64_t{1}, cross_magnitude, magnitude(2 * switch_cost + 1)});
    const std::uint64_t start_bound = std::max(magnitude(start.cell[0]), magnitude(start.cell[1]));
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

// The signature of advance_rows and of each of its variants.
using AdvanceRowsFunction = void(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                 Cost cross_cost, Cost switch_cost) noexcept;

// In plain C++, for every platform: the variant the others are held to
// (advance_rows_portable.cpp).
void advance_rows_portable(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                           Cost switch_cost) noexcept;
// For x86-64 processors with SSE4.2, and with AVX2 (advance_rows_x86.cpp); compiled only where
// COSTCORE_X86_LOOPS (costcore/cpu_features.hpp) is 1.
void advance_rows_sse42(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                        Cost switch_cost) noexcept;
void advance_rows_avx2(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                       Cost switch_cost) noexcept;
void advance_rows_avx512(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                         Cost switch_cost) noexcept;

// An entry of the table below, named "portable", "sse4.2" or "avx2".
using AdvanceRowsVariant = Variant<AdvanceRowsFunction>;

// Every compiled variant: the portable one first, then each one that needs more of the processor
// than those before it. advance_rows runs the last of them that runs here.
std::span<const AdvanceRowsVariant> advance_rows_variants() noexcept;

// The variant advance_rows runs.
AdvanceRowsFunction* chosen_advance_rows() noexcept;

// Makes advance_rows run the variant of that name from now on, for the benchmarks that time a
// program with another variant than the one chosen for the processor; false, and nothing changed,
// when there is no such variant or this processor cannot run it. The programs never call it.
bool use_advance_rows_variant(std::string_view name) noexcept;

}  // namespace costcore
