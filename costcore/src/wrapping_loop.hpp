// The recurrence one symbol at a time, exact for any costs: the portable variant's loop where a sum
// may wrap (the x86 variants have theirs in vector registers), and the biased form of a cost that
// the blocks of eight carry on their chain. No block form exists where a sum may wrap (min(a, b) + c
// is not min(a + c, b + c) once a sum wraps), so each step lies on the chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "costcore/recurrence.hpp"

namespace costcore::wrapping_loop {

// A cost carried with 2^63 added (its sign bit flipped): then signed order is unsigned order, and
// a wrapping sum of a carried cost and a plain one is the carried wrapping sum. So a minimum takes
// one unsigned comparison, whose result is a single flag (cmovb on x86-64, where the signed one,
// cmovl, reads two), and the costs of the step are added as they are.
using Carried = std::uint64_t;
inline constexpr Carried sign_bit = Carried{1} << 63;

constexpr Carried carried(Cost cost) noexcept { return static_cast<Carried>(cost) ^ sign_bit; }
constexpr Cost plain(Carried cost) noexcept { return static_cast<Cost>(cost ^ sign_bit); }

// The lesser of two carried costs. On x86-64, one comparison and a conditional move on the carry
// flag alone (cmovb): GCC makes std::min of unsigned values a cmovbe, which reads two flags, and
// on the AMD family-26 core that takes a cycle more on the chain (a step of the wrapping loop, two
// such minima deep, 7.3 cycles against 5.2).
[[gnu::always_inline]] inline Carried lesser(Carried x, Carried y) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    asm("cmp %[x], %[y]\n\tcmovb %[y], %[x]" : [x] "+r"(x) : [y] "r"(y) : "cc");
    return x;
#else
    return y < x ? y : x;
#endif
}

// Writes rows[1..count] from rows[0], exactly, for any costs (wrapping_loop.cpp).
void wrapping_steps(CostRow* rows, const unsigned char* symbols, std::size_t count, Cost cross_cost,
                    Cost switch_cost) noexcept;

}  // namespace costcore::wrapping_loop
