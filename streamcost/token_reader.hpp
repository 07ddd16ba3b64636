// Reads the instance as white-space separated tokens from a large buffer over an Input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/byte_io.hpp"
#include "common/fixed_text.hpp"
#include "costcore/recurrence.hpp"
#include "white_space_scan.hpp"

namespace streamcost {

enum class NumberError {
    none,
    missing,       // the input ended where a number should begin
    malformed,     // no digits where a number should stand
    out_of_range,  // beyond the signed 64-bit range
    read_failed,   // reading standard input failed
};

// Room for what a NumberResult shows of the bytes it found: a sign, 19 digits, 8 more bytes and
// "...".
inline constexpr std::size_t found_capacity = 32;

struct NumberResult {
    costcore::Cost value = 0;
    NumberError error = NumberError::none;
    common::FixedText<found_capacity> found;  // with malformed and out_of_range: the start of what stood there
};

class TokenReader {
public:
    // Reads through `buffer`, which the caller owns; the larger it is, the fewer reads it takes.
    TokenReader(common::Input& input, std::span<unsigned char> buffer);

    // An optionally signed decimal integer after any white space. The number ends at the first
    // byte that is not a digit, and that byte is left for the next read.
    NumberResult read_number();

    // Skips white space; false when the input ends (or a read fails) first.
    bool skip_white_space();

    // The next bytes of the current token, at most `limit` of them, straight from the buffer. Empty
    // when the token has ended: at white space, at the end of the input or at a failed read. Reads
    // more input only when the buffer holds no byte, so nothing past what is needed is waited for.
    std::span<const unsigned char> token_bytes(std::size_t limit);

    // The error number of the read that failed, or 0.
    int read_error() const noexcept { return bytes_.read_error(); }

    // For an error message: the first bytes token_bytes() has given, at most 16 of them, with
    // "..." after them when it gave more.
    std::string_view token_start() const noexcept { return token_start_.view(); }

private:
    // The digits of a number whose sign (if any) is taken: its value, or what is wrong with it.
    void read_digits(NumberResult& result, bool negative);
    static constexpr std::size_t token_start_bytes = 16;

    void preview_token(common::FixedText<found_capacity>& text, std::size_t limit);
    void keep_token_start(std::span<const unsigned char> bytes) noexcept;

    common::BufferedInput bytes_;
    common::FixedText<found_capacity> token_start_;
    std::uint64_t token_bytes_given_ = 0;
};

}  // namespace streamcost
