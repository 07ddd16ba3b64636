#include "token_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace streamcost {

namespace {

constexpr bool is_digit(unsigned char byte) noexcept { return byte >= '0' && byte <= '9'; }

#if defined(__SSE2__)

// Bit i set where byte i of the 16 from `bytes` on is white space.
unsigned white_space_mask(const unsigned char* bytes) noexcept {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // '\t' .. '\r' are the bytes whose distance above '\t', unsigned, is at most 4.
    const __m128i above_tab = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(above_tab, _mm_set1_epi8(4)), above_tab);
    const __m128i blank = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, blank)));
}

// Where SSE2 is the baseline (every x86-64 processor): 64 bytes a step, each byte held against
// 0x21 (every white-space byte lies below it, and symbols mostly far above), and only a step with
// a byte below it looked at for white space, 16 bytes at a time. Returns where the step stopped:
// at white space, or fewer than 64 bytes before `end`.
const unsigned char* find_white_space_64(const unsigned char* begin, const unsigned char* end) noexcept {
    const __m128i least_symbol = _mm_set1_epi8(0x21);
    const auto at_or_above = [&](std::size_t offset) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + offset));
        return _mm_cmpeq_epi8(_mm_max_epu8(x, least_symbol), x);
    };
    for (; end - begin >= 64; begin += 64) {
        const __m128i all = _mm_and_si128(_mm_and_si128(at_or_above(0), at_or_above(16)),
                                          _mm_and_si128(at_or_above(32), at_or_above(48)));
        if (_mm_movemask_epi8(all) == 0xffff) {
            continue;
        }
        for (std::size_t offset = 0; offset < 64; offset += 16) {
            if (const unsigned mask = white_space_mask(begin + offset); mask != 0) {
                return begin + offset + static_cast<std::size_t>(std::countr_zero(mask));
            }
        }
    }
    return begin;
}

#endif

}  // namespace

const unsigned char* find_white_space(const unsigned char* begin, const unsigned char* end) noexcept {
#if defined(__SSE2__)
    begin = find_white_space_64(begin, end);
    if (end - begin >= 64) {
        return begin;
    }
#endif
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

TokenReader::TokenReader(common::Input& input, std::span<unsigned char> buffer) : bytes_(input, buffer) {}

bool TokenReader::skip_white_space() {
    while (bytes_.fill()) {
        const unsigned char* at = bytes_.next();
        while (at < bytes_.end() && is_white_space(*at)) {
            ++at;
        }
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
    const unsigned char* stop = find_white_space(begin, begin + std::min(limit, available));
    bytes_.take_until(stop);
    keep_token_start({begin, stop});
    return {begin, stop};
}

// Once the first 16 bytes are kept this costs one comparison a call, and a call takes a whole
// buffer of bytes.
void TokenReader::keep_token_start(std::span<const unsigned char> bytes) noexcept {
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
    if (read_error() != 0) {
        result.error = NumberError::read_failed;
    } else if (!any_digit) {
        result.error = NumberError::malformed;
        preview_token(result.found, 16);
    } else {
        result.value = static_cast<costcore::Cost>(negative ? 0 - magnitude : magnitude);
    }
}

}  // namespace streamcost
