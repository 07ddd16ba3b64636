// The line-stop scans for x86 processors: SSE2, which every x86-64 processor has, and AVX2, which
// carries its own target attribute and runs only where cpu_features() has found it.
#include "line_stops.hpp"

#include "dispatch/cpu_features.hpp"

#if COSTTOOLS_X86_LOOPS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linecost {

static_assert((end_mark & ~0x10) == '\n');

#if defined(__SSE2__)

namespace {

// Marks the LF, CR and end-mark bytes among sixteen. Clearing bit 4 folds 0x1A onto 0x0A, and no
// other byte lands on 0x0A that way, so two comparisons find all three.
inline __m128i line_stops_sse2(const unsigned char* at) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i folded = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(~0x10)));
    return _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
}

}  // namespace

const unsigned char* find_line_stop_sse2(const unsigned char* begin, const unsigned char* end) noexcept {
    // A symbol line can run to gigabytes: look at 64 bytes a step while none of them stops it.
    while (end - begin >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(line_stops_sse2(begin), line_stops_sse2(begin + 16)),
                                         _mm_or_si128(line_stops_sse2(begin + 32), line_stops_sse2(begin + 48)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        begin += 64;
    }
    while (end - begin >= 16) {
        const int mask = _mm_movemask_epi8(line_stops_sse2(begin));
        if (mask != 0) {
            return begin + __builtin_ctz(static_cast<unsigned>(mask));
        }
        begin += 16;
    }
    return find_line_stop_portable(begin, end);
}

#endif  // __SSE2__

#if COSTTOOLS_X86_LOOPS

namespace {

// The same as line_stops_sse2, for 32 bytes.
[[gnu::target("avx2")]] inline __m256i line_stops_avx2(const unsigned char* at) noexcept {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i folded = _mm256_and_si256(bytes, _mm256_set1_epi8(static_cast<char>(~0x10)));
    return _mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('\n')),
                           _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')));
}

}  // namespace

[[gnu::target("avx2")]] const unsigned char* find_line_stop_avx2(const unsigned char* begin,
                                                                 const unsigned char* end) noexcept {
    while (end - begin >= 128) {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(line_stops_avx2(begin), line_stops_avx2(begin + 32)),
                                            _mm256_or_si256(line_stops_avx2(begin + 64), line_stops_avx2(begin + 96)));
        if (!_mm256_testz_si256(any, any)) {
            break;
        }
        begin += 128;
    }
    while (end - begin >= 32) {
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(line_stops_avx2(begin)));
        if (mask != 0) {
            return begin + __builtin_ctz(mask);
        }
        begin += 32;
    }
    return find_line_stop_portable(begin, end);
}

#endif  // COSTTOOLS_X86_LOOPS

}  // namespace linecost
