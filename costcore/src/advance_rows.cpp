// The table of advance_rows variants, and advance_rows itself, which runs the last of them that
// this processor can run.
#include "advance_rows.hpp"

namespace costcore {

std::span<const AdvanceRowsVariant> advance_rows_variants() noexcept {
    static const AdvanceRowsVariant variants[] = {
        {"portable", &advance_rows_portable, true},
#if COSTCORE_X86_LOOPS
        {"sse4.2", &advance_rows_sse42, cpu_features().sse42},
        {"avx2", &advance_rows_avx2, cpu_features().avx2},
        {"avx512", &advance_rows_avx512, cpu_features().avx512},
#endif
    };
    return variants;
}

namespace {

AdvanceRowsFunction*& chosen() noexcept {
    static AdvanceRowsFunction* function = last_that_runs_here(advance_rows_variants()).function;
    return function;
}

}  // namespace

AdvanceRowsFunction* chosen_advance_rows() noexcept { return chosen(); }

bool use_advance_rows_variant(std::string_view name) noexcept {
    for (const AdvanceRowsVariant& variant : advance_rows_variants()) {
        if (variant.name == name && variant.runs_here) {
            chosen() = variant.function;
            return true;
        }
    }
    return false;
}

void advance_rows(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                  Cost switch_cost) noexcept {
    // How many symbols went through the blocks is for the tests alone.
    static_cast<void>(chosen()(rows, symbols, count, cross_cost, switch_cost));
}

}  // namespace costcore
