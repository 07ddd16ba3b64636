/*
 * Picks the last scan in the table that runs here, once, and sends every later search through that
 * pointer.
 */
#include "line_stops.hpp"

#include <algorithm>

namespace linecost {

const unsigned char* find_line_stop_portable(const unsigned char* begin, const unsigned char* end) noexcept {
    // Also finishes the x86 scans' tails, shorter than 16 or 32 bytes.
    return std::find_if(begin, end, is_line_stop);
}

std::span<const LineStopScanVariant> line_stop_scans() noexcept {
    static const LineStopScanVariant scans[] = {
        {"portable", &find_line_stop_portable, true},
#if defined(__SSE2__)
        {"sse2", &find_line_stop_sse2, true},
#endif
#if COSTCORE_X86_LOOPS
        {"avx2", &find_line_stop_avx2, costcore::cpu_features().avx2},
#endif
    };
    // The span stays valid after the return because scans is static.
    return scans;
}

LineStopScan* chosen_line_stop_scan() noexcept {
    static LineStopScan* const chosen = costcore::last_that_runs_here(line_stop_scans()).function;
    return chosen;
}

const unsigned char* find_line_stop(const unsigned char* begin, const unsigned char* end) noexcept {
    return chosen_line_stop_scan()(begin, end);
}

}  // namespace linecost
