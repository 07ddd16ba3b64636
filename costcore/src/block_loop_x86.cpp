// The block loop for x86-64 processors with SSE4.2 or AVX2. Each function carries its own target
// attribute, so this file is built for the baseline like every other, and these functions are only
// called where cpu_features() has found their instruction set.
#include "block_loop.hpp"

#if COSTCORE_X86_LOOPS

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

namespace costcore::block_loop {

namespace {

// The kinds of 64 symbols from four comparisons with '0' (SSE2, which every x86-64 processor has).
inline std::uint64_t kinds_of_64(const unsigned char* symbols) noexcept {
    const __m128i zero = _mm_set1_epi8('0');
    std::uint64_t zeros = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + 16 * part));
        const auto mask = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        zeros |= std::uint64_t{mask} << (16 * part);
    }
    return ~zeros;
}

[[gnu::target("sse4.2"), gnu::always_inline]] inline __m128i min_sse42(__m128i a, __m128i b) noexcept {
    return _mm_blendv_epi8(a, b, _mm_cmpgt_epi64(a, b));
}

// One row of the block per 128-bit register: lanes (2j, 2j + 1) are row j + 1's two cells.
[[gnu::target("sse4.2"), gnu::always_inline]] inline void sse42_block(CostRow* out, Cost& r0, Cost& r1,
                                                                      const Cost* from0,
                                                                      const Cost* from1) noexcept {
    const __m128i start0 = _mm_set1_epi64x(r0);
    const __m128i start1 = _mm_set1_epi64x(r1);
    advance_start(r0, r1, from0, from1);
    for (std::size_t j = 0; j < block_size; ++j) {
        const __m128i via0 = _mm_add_epi64(start0, _mm_load_si128(reinterpret_cast<const __m128i*>(from0 + 2 * j)));
        const __m128i via1 = _mm_add_epi64(start1, _mm_load_si128(reinterpret_cast<const __m128i*>(from1 + 2 * j)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), min_sse42(via0, via1));
    }
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i min_avx2(__m256i a, __m256i b) noexcept {
    return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b));
}

// Two rows of the block per 256-bit register.
[[gnu::target("avx2"), gnu::always_inline]] inline void avx2_block(CostRow* out, Cost& r0, Cost& r1,
                                                                   const Cost* from0,
                                                                   const Cost* from1) noexcept {
    const __m256i start0 = _mm256_set1_epi64x(r0);
    const __m256i start1 = _mm256_set1_epi64x(r1);
    advance_start(r0, r1, from0, from1);
    for (std::size_t half = 0; half < 2; ++half) {
        const __m256i via0 =
            _mm256_add_epi64(start0, _mm256_load_si256(reinterpret_cast<const __m256i*>(from0 + 4 * half)));
        const __m256i via1 =
            _mm256_add_epi64(start1, _mm256_load_si256(reinterpret_cast<const __m256i*>(from1 + 4 * half)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * half), min_avx2(via0, via1));
    }
}

}  // namespace

[[gnu::target("sse4.2")]] void sse42_blocks(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                                            const BlockTables& tables) noexcept {
    Cost r0 = rows[0].cell[0];
    Cost r1 = rows[0].cell[1];
    std::size_t block = 0;
    for (; blocks - block >= blocks_per_kind_word; block += blocks_per_kind_word) {
        std::uint64_t kinds = kinds_of_64(symbols + block * block_size);
        for (std::size_t b = 0; b < blocks_per_kind_word; ++b, kinds >>= block_size) {
            const auto pattern = static_cast<std::size_t>(kinds & 15);
            sse42_block(rows + (block + b) * block_size + 1, r0, r1, tables.from_cell0[pattern].data(),
                        tables.from_cell1[pattern].data());
        }
    }
    for (; block < blocks; ++block) {
        const unsigned pattern = block_pattern(symbols + block * block_size);
        sse42_block(rows + block * block_size + 1, r0, r1, tables.from_cell0[pattern].data(),
                    tables.from_cell1[pattern].data());
    }
}

[[gnu::target("avx2")]] void avx2_blocks(CostRow* rows, const unsigned char* symbols, std::size_t blocks,
                                         const BlockTables& tables) noexcept {
    Cost r0 = rows[0].cell[0];
    Cost r1 = rows[0].cell[1];
    std::size_t block = 0;
    for (; blocks - block >= blocks_per_kind_word; block += blocks_per_kind_word) {
        std::uint64_t kinds = kinds_of_64(symbols + block * block_size);
        for (std::size_t b = 0; b < blocks_per_kind_word; ++b, kinds >>= block_size) {
            const auto pattern = static_cast<std::size_t>(kinds & 15);
            avx2_block(rows + (block + b) * block_size + 1, r0, r1, tables.from_cell0[pattern].data(),
                       tables.from_cell1[pattern].data());
        }
    }
    for (; block < blocks; ++block) {
        const unsigned pattern = block_pattern(symbols + block * block_size);
        avx2_block(rows + block * block_size + 1, r0, r1, tables.from_cell0[pattern].data(),
                   tables.from_cell1[pattern].data());
    }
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
