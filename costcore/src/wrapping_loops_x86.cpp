// The x86-64 wrapping loops, both cells in one register (wrapping_loops.hpp).
#include "wrapping_loops.hpp"

#if COSTTOOLS_X86_LOOPS

#include <cstdint>
#include <cstring>

namespace costcore::wrapping_loops {

namespace {

// Per symbol, the two stay-in-place candidates of each cell (for the matching cell both are p[k] +
// 1) and the change-of-state candidate, from the swapped row, then two signed minima: exactly the
// recurrence's five candidates, with wrapping sums (vector sums wrap). One body for both
// variants: the minimum becomes a comparison and blend with SSE4.2, and AVX-512VL's vpminsq
// (recurrence_bench: advance_rows/avx512/wrapping against advance_rows/sse4.2/wrapping).
[[gnu::always_inline]] inline void wrapping_steps_in_register(CostRow* rows, const unsigned char* symbols,
                                                              std::size_t count, StepCosts costs) noexcept {
    using Cells = Cost __attribute__((vector_size(16)));
    // The sums are formed unsigned, where they wrap by definition, and compared as signed values.
    using Sums = std::uint64_t __attribute__((vector_size(16)));
    const auto min = [](Sums a, Sums b) {
        const Cells x = __builtin_convertvector(a, Cells);
        const Cells y = __builtin_convertvector(b, Cells);
        return __builtin_convertvector(x > y ? y : x, Sums);
    };
    const auto word = [](Cost value) { return static_cast<std::uint64_t>(value); };
    const std::uint64_t change = word(costs.change());
    const std::uint64_t there_and_back = word(costs.there_and_back());
    const std::uint64_t cross = word(costs.cross_cost);
    const Sums stay_a[2] = {Sums{1, cross}, Sums{cross, 1}};
    const Sums stay_b[2] = {Sums{1, there_and_back}, Sums{there_and_back, 1}};
    const Sums change_both = Sums{} + change;
    Sums row;
    std::memcpy(&row, rows, sizeof row);
    for (std::size_t i = 0; i < count; ++i) {
        const auto kind = static_cast<std::size_t>(symbol_kind(symbols[i]));
        const Sums swapped = __builtin_shufflevector(row, row, 1, 0);
        row = min(min(row + stay_a[kind], row + stay_b[kind]), swapped + change_both);
        std::memcpy(rows + i + 1, &row, sizeof row);
    }
}

}  // namespace

[[gnu::target(COSTCORE_TARGET_SSE42)]] void wrapping_steps_sse42(CostRow* rows, const unsigned char* symbols,
                                                                 std::size_t count, StepCosts costs) noexcept {
    wrapping_steps_in_register(rows, symbols, count, costs);
}

[[gnu::target(COSTCORE_TARGET_AVX512)]] void wrapping_steps_avx512(CostRow* rows, const unsigned char* symbols,
                                                                   std::size_t count, StepCosts costs) noexcept {
    wrapping_steps_in_register(rows, symbols, count, costs);
}

}  // namespace costcore::wrapping_loops

#endif
