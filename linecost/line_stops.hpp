// Finding where a line stops: each form of the scan, by name, and the one linecost runs.
#pragma once

#include "dispatch/byte_scan.hpp"
#include "line_syntax.hpp"

namespace linecost {

// First LF, CR or end mark in [begin, end), or end: the fastest of line_stop_scans() that this
// processor runs, chosen on the first call.
const unsigned char* find_line_stop(const unsigned char* begin, const unsigned char* end) noexcept;

// Every compiled form of find_line_stop, named "portable", "sse2" or "avx2", the portable one
// first, then each one that needs more of the processor than those before it; the chosen one is
// the last that runs here. For the tests that hold them against each other.
const dispatch::ByteScans& line_stop_scans() noexcept;

// The forms, declared by their type: one byte at a time, on every processor (line_stops.cpp);
// sixteen bytes a comparison with SSE2, where the build has it, and 32 with AVX2, on x86-64
// processors that have it (line_stops_x86.cpp).
dispatch::ByteScan find_line_stop_portable, find_line_stop_sse2, find_line_stop_avx2;

}  // namespace linecost
