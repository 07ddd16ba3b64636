/*
 * Lists the forms of the row loop, each with whether this processor runs it, and picks one on
 * first use for the whole process.
 */
#include "costcore/recurrence_variants.hpp"

#include "block_loop.hpp"
#include "costcore/cpu_features.hpp"

namespace costcore {

void advance_rows_portable(CostRow* rows, const unsigned char* symbols, std::size_t count,
                           Cost cross_cost, Cost switch_cost) noexcept {
    using namespace block_loop;
    // wrapping_steps covers costs whose sums may wrap, where the block form does not hold.
    advance_rows_with<blocks_by_kind_words<portable_kinds, portable_run>, portable_block_limit, wrapping_steps>(
        rows, symbols, count, cross_cost, switch_cost);
}

std::span<const AdvanceRowsVariant> advance_rows_variants() noexcept {
    using namespace block_loop;
    // Static because the returned span points into it. Order matters, as the last entry that runs
    // here is chosen: with sse42 true and avx2 false, "sse4.2"; "portable" always qualifies.
    static const AdvanceRowsVariant variants[] = {
        {"portable", &advance_rows_portable, true},
#if COSTCORE_X86_LOOPS
        {"sse4.2", &advance_rows_with<blocks_by_kind_words<sse2_kinds, sse42_run>, whole_range, sse42_wrapping_steps>,
         cpu_features().sse42},
        {"avx2", &advance_rows_with<blocks_by_kind_words<sse2_kinds, avx2_run>, whole_range, sse42_wrapping_steps>,
         cpu_features().avx2},
#endif
    };
    return variants;
}

AdvanceRowsFunction* detail::chosen_advance_rows() noexcept {
    static AdvanceRowsFunction* const chosen = last_that_runs_here(advance_rows_variants());
    return chosen;
}

}  // namespace costcore
