/*
 * Sends a line-stop search through the chosen entry of one table of scans, whose portable form
 * tests one byte after another with is_line_stop.
 */
#include "line_stops.hpp"

#include <algorithm>

namespace linecost {

const unsigned char* find_line_stop(const unsigned char* begin, const unsigned char* end) noexcept {
    return line_stop_scans().chosen()(begin, end);
}

// Also finishes the wider scans' tails: fewer than 16 bytes after SSE2, fewer than 32 after AVX2.
const unsigned char* find_line_stop_portable(const unsigned char* begin, const unsigned char* end) noexcept {
    return std::find_if(begin, end, is_line_stop);
}

// The forms this build compiles.
constexpr dispatch::ByteScanForms line_stop_forms = {.portable = &find_line_stop_portable,
                                                     .sse2 = COSTTOOLS_SSE2_FORM(find_line_stop_sse2),
                                                     .avx2 = COSTTOOLS_X86_FORM(find_line_stop_avx2)};

const dispatch::ByteScans& line_stop_scans() noexcept { return dispatch::byte_scans<line_stop_forms>(); }

}  // namespace linecost
