// A cost carried with 2^63 added (its sign bit flipped), so that signed order is unsigned order:
// a minimum is one unsigned comparison, whose result is a single flag (cmovb on x86-64, where
// the signed one, cmovl, reads two), and a wrapping sum of a carried cost and a plain one is the
// carried wrapping sum. The portable wrapping loop carries its costs so (wrapping_loops.hpp).
#pragma once

#include <cstdint>

#include "costcore/recurrence.hpp"

namespace costcore::biased_cost {

using Carried = std::uint64_t;
inline constexpr Carried sign_bit = Carried{1} << 63;

constexpr Carried carried(Cost cost) noexcept { return static_cast<Carried>(cost) ^ sign_bit; }
constexpr Cost plain(Carried cost) noexcept { return static_cast<Cost>(cost ^ sign_bit); }

// The lesser of two carried costs. On x86-64, one comparison and a conditional move on the carry
// flag alone (cmovb): GCC makes std::min of unsigned values a cmovbe, which reads two flags and
// lengthens the wrapping loop's chain (recurrence_bench: advance_rows/portable/wrapping).
[[gnu::always_inline]] inline Carried lesser(Carried x, Carried y) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    asm("cmp %[x], %[y]\n\tcmovb %[y], %[x]" : [x] "+r"(x) : [y] "r"(y) : "cc");
    return x;
#else
    return y < x ? y : x;
#endif
}

}  // namespace costcore::biased_cost
