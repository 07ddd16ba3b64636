// Finding where the symbol token ends: each form of the scan for white space, by name, and the one
// streamcost runs.
#pragma once

#include "dispatch/byte_scan.hpp"

namespace streamcost {

// The six bytes that separate tokens; no byte of 0x80 or above is among them.
constexpr bool is_white_space(unsigned char byte) noexcept { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// The first white-space byte in [begin, end), or end: the fastest of white_space_scans() that this
// processor runs, chosen on the first call.
const unsigned char* find_white_space(const unsigned char* begin, const unsigned char* end) noexcept;

// Every compiled form of find_white_space, named "portable", "sse2", "avx2" or "avx512", the
// portable one first, then each one that needs more of the processor than those before it; the
// chosen one is the last that runs here. For the tests that hold them against each other.
const dispatch::ByteScans& white_space_scans() noexcept;

// The forms, declared by their type: eight bytes at a time, on every processor
// (white_space_scan.cpp); 64 bytes a step, in four 16-byte comparisons with SSE2, where the build
// has it (white_space_scan.cpp), and in two 32-byte halves with AVX2 or in one with AVX-512, on
// x86-64 processors that have them (white_space_scan_x86.cpp).
dispatch::ByteScan find_white_space_portable, find_white_space_sse2, find_white_space_avx2, find_white_space_avx512;

}  // namespace streamcost
