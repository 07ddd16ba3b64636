// The bytes that shape linecost's input, beside the number syntax (number_syntax.hpp): what
// separates the numbers, how long a number's run may be, where a line stops, and the end mark.
#pragma once

#include <cstddef>

namespace linecost {

// The byte that marks the end of the input wherever it stands: skipping, a number, the rest of
// line 1 and the symbol line all stop before it, and it is never consumed.
inline constexpr unsigned char end_mark = 0x1A;

// Blank, tab, CR, LF and every other byte up to 0x20 separate numbers (the end mark among them
// stops the skipping instead); 0x7F does not.
constexpr bool is_separator(int byte) noexcept { return byte >= 0 && byte <= 0x20; }

// A number's run of bytes is cut after this many; the rest is read as the next item.
inline constexpr std::size_t max_number_run = 255;

// A line ends at LF, at CR (alone or before LF), and at the end mark.
constexpr bool is_line_stop(unsigned char byte) noexcept { return byte == '\n' || byte == '\r' || byte == end_mark; }

}  // namespace linecost
