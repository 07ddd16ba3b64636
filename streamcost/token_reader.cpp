/*
 * Takes numbers and pieces of a symbol token off one buffered byte stream. Numbers are checked
 * digit by digit; symbol bytes are handed out in place, as spans. The calls share one read
 * position, so skip_white_space() has to come before the first token_bytes(), which gives an empty
 * span at a separator. fill() is false at the end and at a failed read alike, and read_error()
 * tells them apart.
 */
#include "token_reader.hpp"

#include <algorithm>
#include <limits>

#include "white_space_scan.hpp"

namespace streamcost {

namespace {

constexpr bool is_digit(unsigned char byte) noexcept { return byte >= '0' && byte <= '9'; }

}  // namespace

TokenReader::TokenReader(common::Input& input, std::span<unsigned char> buffer) : bytes_(input, buffer) {}

bool TokenReader::skip_white_space() {
    while (bytes_.fill()) {
        const unsigned char* at = bytes_.next();
        while (at < bytes_.end() && is_white_space(*at)) {
            ++at;
        }
        // Taken even when the whole buffer was white space, so that the next fill() reads on.
        bytes_.take_until(at);
        if (at < bytes_.end()) {
            return true;
        }
    }
    return false;
}

std::span<const unsigned char> TokenReader::token_bytes(std::size_t limit) {
    if (limit == 0 || !bytes_.fill()) {
        return {};
    }
    const unsigned char* begin = bytes_.next();
    const auto available = static_cast<std::size_t>(bytes_.end() - begin);
    // The span points into the buffer, so it has to be used before a later call refills it.
    const unsigned char* stop = find_white_space(begin, begin + std::min(limit, available));
    bytes_.take_until(stop);
    keep_token_start({begin, stop});
    return {begin, stop};
}

// Once the first 16 bytes are kept this costs one comparison a call, and a call takes a whole
// buffer of bytes.
void TokenReader::keep_token_start(std::span<const unsigned char> bytes) noexcept {
    // At exactly 16 the test still passes, so that a later byte can add the "...". Two calls of 10
    // bytes keep 10, then 6 and the mark.
    if (token_bytes_given_ <= token_start_bytes) {
        const std::size_t room = token_start_bytes - static_cast<std::size_t>(token_bytes_given_);
        const std::size_t kept = std::min(room, bytes.size());
        token_start_.append(std::string_view(reinterpret_cast<const char*>(bytes.data()), kept));
        if (bytes.size() > room) {
            token_start_.append("...");
        }
    }
    token_bytes_given_ += bytes.size();
}

// Up to `limit` more bytes of the token at hand, for an error message; "..." marks a cut.
void TokenReader::preview_token(common::FixedText<found_capacity>& text, std::size_t limit) {
    for (std::size_t taken = 0; bytes_.fill() && !is_white_space(bytes_.peek()); ++taken) {
        if (taken == limit) {
            text.append("...");
            break;
        }
        text.append(static_cast<char>(bytes_.peek()));
        bytes_.take();
    }
}

NumberResult TokenReader::read_number() {
    NumberResult result;
    if (!skip_white_space()) {
        result.error = read_error() != 0 ? NumberError::read_failed : NumberError::missing;
        return result;
    }
    const unsigned char lead = bytes_.peek();
    const bool negative = lead == '-';
    if (lead == '-' || lead == '+') {
        result.found.append(static_cast<char>(lead));
        bytes_.take();
    }
    read_digits(result, negative);
    return result;
}

void TokenReader::read_digits(NumberResult& result, bool negative) {
    // The magnitude is gathered in unsigned arithmetic, so that -9223372036854775808 fits.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<costcore::Cost>::max()};
    std::uint64_t magnitude = 0;
    bool any_digit = false;
    while (bytes_.fill() && is_digit(bytes_.peek())) {
        const unsigned digit = bytes_.peek() - '0';
        // Tests magnitude * 10 + digit > limit without overflowing. With limit 9223372036854775807
        // and magnitude 922337203685477580, digit 7 gives the bound 922337203685477580 and passes;
        // digit 8 gives 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10) {
            result.error = NumberError::out_of_range;
            result.found.append_decimal(magnitude);
            preview_token(result.found, 8);
            return;
        }
        magnitude = magnitude * 10 + digit;
        any_digit = true;
        bytes_.take();
    }
    // Comes first because a failed read also ends the loop, and the digits before it may be only
    // part of a number.
    if (read_error() != 0) {
        result.error = NumberError::read_failed;
    } else if (!any_digit) {
        result.error = NumberError::malformed;
        preview_token(result.found, 16);
    } else {
        // Unsigned negation wraps, so a magnitude of 2^63 becomes the least Cost.
        result.value = static_cast<costcore::Cost>(negative ? 0 - magnitude : magnitude);
    }
}

}  // namespace streamcost
