// The x86-64 variants of advance_rows: each the blocks its instructions run best (the crossed
// blocks of eight in calls long enough for them, else the blocks of four), then its wrapping loop
// from where a sum may wrap. Each carries its own target attribute, so this file is built for the
// baseline like every other, and a variant is only called where dispatch::cpu_features() has
// found its instruction set.
#include "advance_rows.hpp"
#include "x86_targets.hpp"

#if COSTTOOLS_X86_LOOPS

#include <cstddef>
#include <optional>

#include "blocks_of_four.hpp"
#include "crossed_blocks.hpp"
#include "wrapping_loops.hpp"

namespace costcore {

[[gnu::target(COSTCORE_TARGET_SSE42)]] std::size_t advance_rows_sse42(CostRow* rows, const unsigned char* symbols,
                                                                      std::size_t count, StepCosts costs) noexcept {
    const std::size_t done = blocks_of_four::blocks_of_four_sse42(rows, symbols, count, costs);
    wrapping_loops::wrapping_steps_sse42(rows + done, symbols + done, count - done, costs);
    return done;
}

[[gnu::target(COSTCORE_TARGET_AVX2)]] std::size_t advance_rows_avx2(CostRow* rows, const unsigned char* symbols,
                                                                    std::size_t count, StepCosts costs) noexcept {
    const std::optional<std::size_t> eight = crossed_blocks::crossed_blocks_avx2(rows, symbols, count, costs);
    const std::size_t done = eight ? *eight : blocks_of_four::blocks_of_four_avx2(rows, symbols, count, costs);
    wrapping_loops::wrapping_steps_sse42(rows + done, symbols + done, count - done, costs);
    return done;
}

[[gnu::target(COSTCORE_TARGET_AVX512)]] std::size_t advance_rows_avx512(CostRow* rows, const unsigned char* symbols,
                                                                        std::size_t count, StepCosts costs) noexcept {
    const std::optional<std::size_t> eight = crossed_blocks::crossed_blocks_avx512(rows, symbols, count, costs);
    const std::size_t done = eight ? *eight : blocks_of_four::blocks_of_four_avx2(rows, symbols, count, costs);
    wrapping_loops::wrapping_steps_avx512(rows + done, symbols + done, count - done, costs);
    return done;
}

}  // namespace costcore

#endif
