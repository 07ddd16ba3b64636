// The one line each program prints: the answer in decimal and the platform's line end.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/line_end.hpp"

namespace common {

// Room for the longest value, -9223372036854775808, and the longest line end.
inline constexpr std::size_t answer_line_capacity = std::numeric_limits<std::int64_t>::digits10 + 2 + 2;

struct AnswerLine {
    char text[answer_line_capacity];
    std::size_t number_size;  // the digits and sign, without the line end
    std::size_t size;         // the whole line

    std::string_view number() const noexcept { return {text, number_size}; }
    std::string_view whole() const noexcept { return {text, size}; }
};

// The value as a plain decimal integer (a '-' when negative, nothing else) and the line end.
inline AnswerLine format_answer_line(std::int64_t value) noexcept {
    AnswerLine line{};
    char* const number_end = std::to_chars(line.text, line.text + answer_line_capacity, value).ptr;
    line.number_size = static_cast<std::size_t>(number_end - line.text);
    std::copy(line_end.begin(), line_end.end(), number_end);
    line.size = line.number_size + line_end.size();
    return line;
}

}  // namespace common
