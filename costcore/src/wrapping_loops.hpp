// The recurrence one symbol at a time, exact for any costs: each variant's loop from where a sum
// may wrap (min(a, b) + c is not min(a + c, b + c) once a sum wraps, so no block form exists
// there and each step lies on the chain). Each writes rows[1..count] from rows[0].
#pragma once

#include <cstddef>

#include "costcore/recurrence.hpp"
#include "x86_targets.hpp"

namespace costcore::wrapping_loops {

// In plain C++, on costs carried biased (biased_cost.hpp) (wrapping_loop_portable.cpp).
void wrapping_steps_portable(CostRow* rows, const unsigned char* symbols, std::size_t count, StepCosts costs) noexcept;

#if COSTTOOLS_X86_LOOPS
// Both cells in one register: the minimum a comparison and blend with SSE4.2, AVX-512VL's vpminsq
// with AVX-512 (wrapping_loops_x86.cpp).
[[gnu::target(COSTCORE_TARGET_SSE42)]] void wrapping_steps_sse42(CostRow* rows, const unsigned char* symbols,
                                                                 std::size_t count, StepCosts costs) noexcept;
[[gnu::target(COSTCORE_TARGET_AVX512)]] void wrapping_steps_avx512(CostRow* rows, const unsigned char* symbols,
                                                                   std::size_t count, StepCosts costs) noexcept;
#endif

}  // namespace costcore::wrapping_loops
