// The portable variant's wrapping loop, in a function of its own: inlined into a variant, it
// shares the registers with the blocks' set-up, and GCC 12 then keeps some of its terms in memory
// and turns a minimum into a branch on the costs, which random symbols mispredict.
#include "biased_cost.hpp"
#include "wrapping_loops.hpp"

namespace costcore::wrapping_loops {

using biased_cost::Carried;

// Per symbol, the two stay-in-place candidates of each cell (for the matching cell both are 1, so
// the three-way minimum there is exactly the recurrence's two candidates) and the change-of-state
// candidate. The kind picks the terms off the chain by conditional moves, and each minimum is
// `lesser`'s single-flag one (recurrence_bench: advance_rows/portable/wrapping). Slower with GCC
// 12: a table of the terms indexed by the kind, and a three-way minimum from three independent
// comparisons, which GCC turns into a branch on the costs.
void wrapping_steps_portable(CostRow* rows, const unsigned char* symbols, std::size_t count, StepCosts costs) noexcept {
    using biased_cost::carried;
    using biased_cost::lesser;
    using biased_cost::plain;
    const auto change = static_cast<Carried>(costs.change());
    const auto there_and_back = static_cast<Carried>(costs.there_and_back());
    const auto cross = static_cast<Carried>(costs.cross_cost);
    Carried p0 = carried(rows[0].cell[0]);
    Carried p1 = carried(rows[0].cell[1]);
    for (std::size_t i = 0; i < count; ++i) {
        const bool kind1 = symbol_kind(symbols[i]) == 1;
        const Carried stay0_a = kind1 ? cross : 1;
        const Carried stay0_b = kind1 ? there_and_back : 1;
        const Carried stay1_a = kind1 ? 1 : cross;
        const Carried stay1_b = kind1 ? 1 : there_and_back;
        const Carried next0 = lesser(lesser(p0 + stay0_a, p0 + stay0_b), p1 + change);
        const Carried next1 = lesser(lesser(p1 + stay1_a, p1 + stay1_b), p0 + change);
        p0 = next0;
        p1 = next1;
        rows[i + 1] = CostRow{{plain(p0), plain(p1)}};
    }
}

}  // namespace costcore::wrapping_loops
