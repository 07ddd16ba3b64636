// The white-space scans for x86-64 processors with AVX2 and with AVX-512, each of which carries its
// own target attribute and runs only where cpu_features() has found its instruction set.
#include "white_space_scan.hpp"

#include "dispatch/cpu_features.hpp"

#if COSTTOOLS_X86_LOOPS

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace streamcost {

namespace {

// Nonzero where a byte of the 32 is below 0x21, zero elsewhere: 0x21 - byte, unsigned and
// saturating at zero, in one instruction where a comparison would take two.
[[gnu::target("avx2")]] inline __m256i below_least_symbol(__m256i bytes) noexcept {
    return _mm256_subs_epu8(_mm256_set1_epi8(0x21), bytes);
}

// Bit i set where byte i of the 32 is white space.
[[gnu::target("avx2")]] inline std::uint32_t white_space_mask_avx2(__m256i bytes) noexcept {
    // '\t' .. '\r' are the bytes whose distance above '\t', unsigned, is at most 4.
    const __m256i above_tab = _mm256_sub_epi8(bytes, _mm256_set1_epi8('\t'));
    const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(above_tab, _mm256_set1_epi8(4)), above_tab);
    const __m256i blank = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' '));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(control, blank)));
}

}  // namespace

// 64 bytes a step in two 32-byte halves, each held against 0x21 by one saturating subtraction
// (every white-space byte lies below 0x21, and symbols mostly far above), the two tested at once;
// only a step with a byte below 0x21 is looked at for white space. The last 63 bytes or fewer as
// the portable scan takes them. On the AMD family-23 core this takes 0.43 of the time of the SSE2
// scan's four comparisons a step.
[[gnu::target("avx2")]] const unsigned char* find_white_space_avx2(const unsigned char* begin,
                                                                   const unsigned char* end) noexcept {
    for (; end - begin >= 64; begin += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + 32));
        const __m256i below = _mm256_or_si256(below_least_symbol(low), below_least_symbol(high));
        if (_mm256_testz_si256(below, below) != 0) {
            continue;
        }
        const std::uint64_t white = white_space_mask_avx2(low) | std::uint64_t{white_space_mask_avx2(high)} << 32;
        if (white != 0) {
            return begin + std::countr_zero(white);
        }
    }
    return find_white_space_portable(begin, end);
}

// 64 bytes a step, one unsigned comparison with 0x21 (every white-space byte lies below it, and
// symbols mostly far above); a step with a byte below it is looked at for white space in the same
// register. The last 63 bytes or fewer as the portable scan takes them. On the AMD family-26 core
// this takes a third of the time of the SSE2 scan's four comparisons a step.
[[gnu::target("avx512f,avx512bw")]] const unsigned char* find_white_space_avx512(const unsigned char* begin,
                                                                                 const unsigned char* end) noexcept {
    const __m512i least_symbol = _mm512_set1_epi8(0x21);
    for (; end - begin >= 64; begin += 64) {
        const __m512i bytes = _mm512_loadu_si512(begin);
        if (_mm512_cmplt_epu8_mask(bytes, least_symbol) == 0) {
            continue;
        }
        // '\t' .. '\r' are the bytes whose distance above '\t', unsigned, is at most 4.
        const __mmask64 control =
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('\t')), _mm512_set1_epi8(4));
        const __mmask64 blank = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' '));
        if (const std::uint64_t white = control | blank; white != 0) {
            return begin + std::countr_zero(white);
        }
    }
    return find_white_space_portable(begin, end);
}

}  // namespace streamcost

#endif
