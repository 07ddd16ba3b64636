#include "costcore/recurrence_variants.hpp"

#include "block_loop.hpp"
#include "costcore/cpu_features.hpp"

namespace costcore {

void advance_rows_portable(CostRow* rows, const unsigned char* symbols, std::size_t count,
                           Cost cross_cost, Cost switch_cost) noexcept {
    block_loop::advance_rows_with<block_loop::portable_blocks, block_loop::portable_block_limit,
                                 block_loop::wrapping_steps>(
        rows, symbols, count, cross_cost, switch_cost);
}

std::span<const AdvanceRowsVariant> advance_rows_variants() noexcept {
    using namespace block_loop;
    static const AdvanceRowsVariant variants[] = {
        {"portable", &advance_rows_portable, true},
#if COSTCORE_X86_LOOPS
        {"sse4.2", &advance_rows_with<sse42_blocks, whole_range, sse42_wrapping_steps>, cpu_features().sse42},
        {"avx2", &advance_rows_with<avx2_blocks, whole_range, sse42_wrapping_steps>, cpu_features().avx2},
#endif
    };
    return variants;
}

// The portable variant first; each later one that this processor runs takes its place.
AdvanceRowsFunction* detail::chosen_advance_rows() noexcept {
    static AdvanceRowsFunction* const chosen = [] {
        AdvanceRowsFunction* best = nullptr;
        for (const AdvanceRowsVariant& variant : advance_rows_variants()) {
            if (variant.runs_here) {
                best = variant.function;
            }
        }
        return best;
    }();
    return chosen;
}

}  // namespace costcore
