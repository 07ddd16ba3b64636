// The number syntax of the first line: an optional sign, an optional base prefix, and digits.
#pragma once

#include <optional>
#include <string_view>

#include "costcore/recurrence.hpp"

namespace linecost {

// The value of a whole run of bytes, or nothing when the run is not one integer:
//   [+|-] [$ | x | X | 0x | 0X  (base 16) | % (base 2) | & (base 8)] digits of that base
// Without a prefix the value must lie in the signed 64-bit range. With one, the digits may reach
// 2^64 - 1, the bits are taken as a two's-complement value and a '-' negates it (wrapping).
std::optional<costcore::Cost> parse_number(std::string_view run) noexcept;

}  // namespace linecost
