#include "number_syntax.hpp"

#include <cstdint>
#include <limits>

namespace linecost {

namespace {

// 0 to 15 for a digit of any base up to 16, or 16 for a byte that is none.
constexpr unsigned digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

// The base a prefix names, with the prefix removed from `run`; 10, and `run` unchanged, without one.
unsigned take_base_prefix(std::string_view& run) noexcept {
    if (run.empty()) return 10;
    switch (run.front()) {
    case '$':
    case 'x':
    case 'X':
        run.remove_prefix(1);
        return 16;
    case '%':
        run.remove_prefix(1);
        return 2;
    case '&':
        run.remove_prefix(1);
        return 8;
    case '0':
        if (run.size() >= 2 && (run[1] == 'x' || run[1] == 'X')) {
            run.remove_prefix(2);
            return 16;
        }
        return 10;
    default:
        return 10;
    }
}

}  // namespace

std::optional<costcore::Cost> parse_number(std::string_view run) noexcept {
    bool negative = false;
    if (!run.empty() && (run.front() == '+' || run.front() == '-')) {
        negative = run.front() == '-';
        run.remove_prefix(1);
    }
    // Every prefix names a base other than 10, so base 10 means the digits stand unprefixed.
    const unsigned base = take_base_prefix(run);
    const bool decimal = base == 10;
    if (run.empty()) {
        return std::nullopt;
    }

    std::uint64_t magnitude = 0;
    for (const char c : run) {
        const unsigned digit = digit_value(c);
        if (digit >= base || magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base) {
            return std::nullopt;
        }
        magnitude = magnitude * base + digit;
    }

    constexpr std::uint64_t max_positive = std::numeric_limits<costcore::Cost>::max();
    if (decimal && magnitude > max_positive + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    // Negating in unsigned arithmetic wraps as two's complement: -$8000000000000000 is itself.
    return static_cast<costcore::Cost>(negative ? 0 - magnitude : magnitude);
}

}  // namespace linecost
