// The loops for x86-64 processors with SSE4.2 or AVX2: the block runs, and the wrapping loop with
// both cells in one register. Each function carries its own target attribute, so this file is
// built for the baseline like every other, and these functions are only called where
// cpu_features() has found their instruction set.
#include "block_loop.hpp"

#if COSTCORE_X86_LOOPS

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

namespace costcore::block_loop {

namespace {

[[gnu::target("sse4.2"), gnu::always_inline]] inline __m128i min_sse42(__m128i a, __m128i b) noexcept {
    return _mm_blendv_epi8(a, b, _mm_cmpgt_epi64(a, b));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i min_avx2(__m256i a, __m256i b) noexcept {
    return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b));
}

}  // namespace

// Four comparisons with '0': SSE2, which every x86-64 processor has.
std::uint64_t sse2_kinds(const unsigned char* symbols) noexcept {
    const __m128i zero = _mm_set1_epi8('0');
    std::uint64_t zeros = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + 16 * part));
        const auto mask = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        zeros |= std::uint64_t{mask} << (16 * part);
    }
    return ~zeros;
}

// One row of a block per 128-bit register: lanes (2j, 2j + 1) of the tables are row j + 1's cells.
[[gnu::target("sse4.2")]] CostRow sse42_run(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                                            const BlockTables& tables) noexcept {
    Cost r0 = start.cell[0];
    Cost r1 = start.cell[1];
    for (std::size_t block = 0; block < count; ++block) {
        const auto [from0, from1] = next_products(kinds, tables);
        const __m128i start0 = _mm_set1_epi64x(r0);
        const __m128i start1 = _mm_set1_epi64x(r1);
        advance_start(r0, r1, from0, from1);
        for (std::size_t j = 0; j < block_size; ++j) {
            const __m128i via0 = _mm_add_epi64(start0, _mm_load_si128(reinterpret_cast<const __m128i*>(from0 + 2 * j)));
            const __m128i via1 = _mm_add_epi64(start1, _mm_load_si128(reinterpret_cast<const __m128i*>(from1 + 2 * j)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + block * block_size + j), min_sse42(via0, via1));
        }
    }
    return CostRow{{r0, r1}};
}

// Two rows of a block per 256-bit register.
[[gnu::target("avx2")]] CostRow avx2_run(CostRow* out, CostRow start, std::uint64_t kinds, std::size_t count,
                                         const BlockTables& tables) noexcept {
    Cost r0 = start.cell[0];
    Cost r1 = start.cell[1];
    for (std::size_t block = 0; block < count; ++block) {
        const auto [from0, from1] = next_products(kinds, tables);
        const __m256i start0 = _mm256_set1_epi64x(r0);
        const __m256i start1 = _mm256_set1_epi64x(r1);
        advance_start(r0, r1, from0, from1);
        for (std::size_t half = 0; half < 2; ++half) {
            const __m256i via0 =
                _mm256_add_epi64(start0, _mm256_load_si256(reinterpret_cast<const __m256i*>(from0 + 4 * half)));
            const __m256i via1 =
                _mm256_add_epi64(start1, _mm256_load_si256(reinterpret_cast<const __m256i*>(from1 + 4 * half)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + block * block_size + 2 * half),
                                min_avx2(via0, via1));
        }
    }
    return CostRow{{r0, r1}};
}

// Both cells in one register: per symbol, the two stay-in-place candidates of each cell (for the
// matching cell both are p[k] + 1) and the change-of-state candidate, from the swapped row, then
// two signed minima. Exactly the recurrence's five candidates, with wrapping sums.
[[gnu::target("sse4.2")]] void sse42_wrapping_steps(CostRow* rows, const unsigned char* symbols,
                                                    std::size_t count, Cost cross_cost,
                                                    Cost switch_cost) noexcept {
    const Cost change_then_match = wrapping_add(switch_cost, 1);
    const Cost there_and_back = wrapping_add(change_then_match, switch_cost);
    // _mm_set_epi64x takes the high lane (cell 1) first.
    const __m128i stay_a[2] = {_mm_set_epi64x(cross_cost, 1), _mm_set_epi64x(1, cross_cost)};
    const __m128i stay_b[2] = {_mm_set_epi64x(there_and_back, 1), _mm_set_epi64x(1, there_and_back)};
    const __m128i change = _mm_set1_epi64x(change_then_match);
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows));
    for (std::size_t i = 0; i < count; ++i) {
        const auto kind = static_cast<std::size_t>(symbol_kind(symbols[i]));
        const __m128i swapped = _mm_shuffle_epi32(row, _MM_SHUFFLE(1, 0, 3, 2));
        const __m128i stay = min_sse42(_mm_add_epi64(row, stay_a[kind]), _mm_add_epi64(row, stay_b[kind]));
        row = min_sse42(stay, _mm_add_epi64(swapped, change));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + i + 1), row);
    }
}

}  // namespace costcore::block_loop

#endif
