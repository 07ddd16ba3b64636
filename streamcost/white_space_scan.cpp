#include "white_space_scan.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace streamcost {

const unsigned char* find_white_space(const unsigned char* begin, const unsigned char* end) noexcept {
    return white_space_scans().chosen()(begin, end);
}

const unsigned char* find_white_space_portable(const unsigned char* begin, const unsigned char* end) noexcept {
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

#if defined(__SSE2__)

namespace {

// Bit i set where byte i of the 16 from `bytes` on is white space.
unsigned white_space_mask(const unsigned char* bytes) noexcept {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // '\t' .. '\r' are the bytes whose distance above '\t', unsigned, is at most 4.
    const __m128i above_tab = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(above_tab, _mm_set1_epi8(4)), above_tab);
    const __m128i blank = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, blank)));
}

}  // namespace

// 64 bytes a step, each byte held against 0x21 (every white-space byte lies below it, and symbols
// mostly far above), and only a step with a byte below it looked at for white space, 16 bytes at a
// time; the last 63 bytes or fewer as the portable scan takes them.
const unsigned char* find_white_space_sse2(const unsigned char* begin, const unsigned char* end) noexcept {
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
    return find_white_space_portable(begin, end);
}

#endif

// The forms this build compiles.
constexpr dispatch::ByteScanForms white_space_forms = {.portable = &find_white_space_portable,
                                                       .sse2 = COSTTOOLS_SSE2_FORM(find_white_space_sse2),
                                                       .avx2 = COSTTOOLS_X86_FORM(find_white_space_avx2),
                                                       .avx512 = COSTTOOLS_X86_FORM(find_white_space_avx512)};

const dispatch::ByteScans& white_space_scans() noexcept { return dispatch::byte_scans<white_space_forms>(); }

}  // namespace streamcost
