// The table of advance_rows variants, and advance_rows itself, which runs the last of them that
// this processor can run.
#include "advance_rows.hpp"

#include "dispatch/cpu_features.hpp"

namespace costcore {

namespace {

dispatch::VariantTable<AdvanceRowsFunction>& table() noexcept {
    static const AdvanceRowsVariant variants[] = {
        {"portable", &advance_rows_portable, true},
#if COSTTOOLS_X86_LOOPS
        {"sse4.2", &advance_rows_sse42, dispatch::cpu_features().sse42},
        {"avx2", &advance_rows_avx2, dispatch::cpu_features().avx2},
        {"avx512", &advance_rows_avx512, dispatch::cpu_features().avx512},
#endif
    };
    static dispatch::VariantTable<AdvanceRowsFunction> table(variants);
    return table;
}

}  // namespace

std::span<const AdvanceRowsVariant> advance_rows_variants() noexcept { return table().variants(); }

AdvanceRowsFunction* chosen_advance_rows() noexcept { return table().chosen(); }

bool use_advance_rows_variant(std::string_view name) noexcept { return table().choose(name); }

void advance_rows(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                  Cost switch_cost) noexcept {
    // How many symbols went through the blocks is for the tests alone.
    static_cast<void>(chosen_advance_rows()(rows, symbols, count, StepCosts{cross_cost, switch_cost}));
}

}  // namespace costcore
