// The one line each program prints: the answer in decimal and the platform's line end.
#pragma once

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
constexpr AnswerLine format_answer_line(std::int64_t value) noexcept {
    AnswerLine line{};
    // Work on the magnitude in unsigned arithmetic: -INT64_MIN does not exist as a signed value.
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        magnitude = 0 - magnitude;
    }
    char digits[answer_line_capacity];
    std::size_t digit_count = 0;
    do {
        digits[digit_count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    std::size_t size = 0;
    if (value < 0) {
        line.text[size++] = '-';
    }
    while (digit_count != 0) {
        line.text[size++] = digits[--digit_count];
    }
    line.number_size = size;
    for (const char c : line_end) {
        line.text[size++] = c;
    }
    line.size = size;
    return line;
}

}  // namespace common
