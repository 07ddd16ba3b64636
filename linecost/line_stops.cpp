#include "line_stops.hpp"

#include <algorithm>

#include "dispatch/cpu_features.hpp"

namespace linecost {

const unsigned char* find_line_stop_portable(const unsigned char* begin, const unsigned char* end) noexcept {
    return std::find_if(begin, end, is_line_stop);
}

namespace {

const dispatch::VariantTable<LineStopScan>& table() noexcept {
    static const LineStopScanVariant scans[] = {
        {"portable", &find_line_stop_portable, true},
#if defined(__SSE2__)
        {"sse2", &find_line_stop_sse2, true},
#endif
#if COSTTOOLS_X86_LOOPS
        {"avx2", &find_line_stop_avx2, dispatch::cpu_features().avx2},
#endif
    };
    static const dispatch::VariantTable<LineStopScan> table(scans);
    return table;
}

}  // namespace

std::span<const LineStopScanVariant> line_stop_scans() noexcept { return table().variants(); }

LineStopScan* chosen_line_stop_scan() noexcept { return table().chosen(); }

const unsigned char* find_line_stop(const unsigned char* begin, const unsigned char* end) noexcept {
    return chosen_line_stop_scan()(begin, end);
}

}  // namespace linecost
