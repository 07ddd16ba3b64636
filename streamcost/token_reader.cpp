#include "token_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace streamcost {

namespace {

constexpr bool is_digit(unsigned char byte) noexcept { return byte >= '0' && byte <= '9'; }

}  // namespace

const unsigned char* find_white_space(const unsigned char* begin, const unsigned char* end) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    // Eight bytes at a time: symbols are mostly far above 0x20, and every white-space byte is
    // below 0x21, so a word without such a byte is skipped whole.
    while (end - begin >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, begin, sizeof word);
        if (((word - ones * 0x21) & ~word & highs) != 0) {
            for (int i = 0; i < 8; ++i) {
                if (is_white_space(begin[i])) {
                    return begin + i;
                }
            }
        }
        begin += 8;
    }
    return std::find_if(begin, end, is_white_space);
}

TokenReader::TokenReader(costcore::Input& input, std::span<unsigned char> buffer)
    : input_(input), buffer_(buffer) {}

bool TokenReader::fill() {
    if (position_ < end_) {
        return true;
    }
    if (exhausted_) {
        return false;
    }
    const costcore::IoResult result =
        costcore::read_some(input_, reinterpret_cast<char*>(buffer_.data()), buffer_.size());
    position_ = 0;
    end_ = result.count;
    if (result.count == 0) {
        exhausted_ = true;
        read_error_ = result.error;
        return false;
    }
    return true;
}

bool TokenReader::skip_white_space() {
    while (fill()) {
        while (position_ < end_ && is_white_space(buffer_[position_])) {
            ++position_;
        }
        if (position_ < end_) {
            return true;
        }
    }
    return false;
}

std::span<const unsigned char> TokenReader::token_bytes(std::size_t limit) {
    if (limit == 0 || !fill()) {
        return {};
    }
    const unsigned char* begin = buffer_.data() + position_;
    const unsigned char* stop = find_white_space(begin, begin + std::min(limit, end_ - position_));
    position_ += static_cast<std::size_t>(stop - begin);
    return {begin, stop};
}

// Up to `limit` more bytes of the token at hand, for an error message; "..." marks a cut.
void TokenReader::preview_token(costcore::FixedText<found_capacity>& text, std::size_t limit) {
    for (std::size_t taken = 0; fill() && !is_white_space(buffer_[position_]); ++taken) {
        if (taken == limit) {
            text.append("...");
            break;
        }
        text.append(static_cast<char>(buffer_[position_++]));
    }
}

NumberResult TokenReader::read_number() {
    NumberResult result;
    if (!skip_white_space()) {
        result.error = read_error_ != 0 ? NumberError::read_failed : NumberError::missing;
        return result;
    }
    const unsigned char lead = buffer_[position_];
    const bool negative = lead == '-';
    if (lead == '-' || lead == '+') {
        result.found.append(static_cast<char>(lead));
        ++position_;
    }

    // The magnitude is gathered in unsigned arithmetic, so that -9223372036854775808 fits.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63
                                         : std::uint64_t{std::numeric_limits<costcore::Cost>::max()};
    std::uint64_t magnitude = 0;
    bool any_digit = false;
    while (fill() && is_digit(buffer_[position_])) {
        const unsigned digit = buffer_[position_] - '0';
        if (magnitude > (limit - digit) / 10) {
            result.error = NumberError::out_of_range;
            result.found.append_decimal(magnitude);
            preview_token(result.found, 8);
            return result;
        }
        magnitude = magnitude * 10 + digit;
        any_digit = true;
        ++position_;
    }
    if (read_error_ != 0) {
        result.error = NumberError::read_failed;
        return result;
    }
    if (!any_digit) {
        result.error = NumberError::malformed;
        preview_token(result.found, 16);
        return result;
    }
    result.value = static_cast<costcore::Cost>(negative ? 0 - magnitude : magnitude);
    return result;
}

}  // namespace streamcost
