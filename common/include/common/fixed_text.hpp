// Text built in a fixed buffer. Failure messages are made with it, because a run that fails for
// want of memory must still be able to say so: nothing here allocates or throws.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/line_end.hpp"

namespace common {

enum class HexLetters { lower, upper };

template <std::size_t Capacity>
class FixedText {
public:
    // Appends as much of `text` as there is room for; the rest is cut off.
    FixedText& append(std::string_view text) noexcept {
        const std::size_t count = std::min(text.size(), Capacity - size_);
        std::copy_n(text.data(), count, text_ + size_);
        size_ += count;
        return *this;
    }

    FixedText& append(char c) noexcept { return append(std::string_view(&c, 1)); }

    // In decimal, with a '-' when negative.
    FixedText& append_decimal(std::int64_t value) noexcept { return append_integer(value); }
    FixedText& append_decimal(std::uint64_t value) noexcept { return append_integer(value); }

    // The last `digits` hexadecimal digits of `value`, leading zeros included.
    FixedText& append_hex(std::uint64_t value, int digits, HexLetters letters) noexcept {
        const std::string_view table = letters == HexLetters::lower ? "0123456789abcdef" : "0123456789ABCDEF";
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            append(table[(value >> shift) & 0xf]);
        }
        return *this;
    }

    // Bytes a program quotes from its input or its command line, so that any byte can be told
    // from the text around it: printable ASCII as it is, except '"' and '\\', which are shown as
    // \xHH (two lower-case hexadecimal digits) like every other byte.
    FixedText& append_escaped(std::string_view bytes) noexcept {
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
                append(c);
            } else {
                append("\\x").append_hex(byte, 2, HexLetters::lower);
            }
        }
        return *this;
    }

    // Ends the line with the platform's line end, cutting the line short when that is the only
    // way to make room for it: a line that was cut still ends.
    FixedText& end_line() noexcept {
        size_ = std::min(size_, Capacity - line_end.size());
        return append(line_end);
    }

    std::string_view view() const noexcept { return {text_, size_}; }

private:
    template <typename Integer>
    FixedText& append_integer(Integer value) noexcept {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        return append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    }

    static_assert(Capacity >= line_end.size());
    char text_[Capacity];
    std::size_t size_ = 0;
};

}  // namespace common
