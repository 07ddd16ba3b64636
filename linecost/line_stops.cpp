#include "line_stops.hpp"

#include <algorithm>

#include "dispatch/cpu_features.hpp"

namespace linecost {

const unsigned char* find_line_stop_portable(const unsigned char* begin, const unsigned char* end) noexcept {
    return std::find_if(begin, end, is_line_stop);
}

const dispatch::VariantTable<LineStopScan>& line_stop_scans() noexcept {
    static const dispatch::Variant<LineStopScan> scans[] = {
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

const unsigned char* find_line_stop(const unsigned char* begin, const unsigned char* end) noexcept {
    return line_stop_scans().chosen()(begin, end);
}

}  // namespace linecost
