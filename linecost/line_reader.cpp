#include "line_reader.hpp"

#include <algorithm>
#include <cstring>

#include "number_syntax.hpp"

#include "costcore/cpu_features.hpp"

#if COSTCORE_X86_LOOPS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linecost {

namespace {

constexpr std::size_t max_number_run = 255;

constexpr bool is_line_stop(unsigned char byte) noexcept {
    return byte == '\n' || byte == '\r' || byte == end_mark;
}

// Blank, tab, CR, LF and every other byte up to 0x20 separate numbers; 0x7F does not.
constexpr bool is_separator(int byte) noexcept { return byte >= 0 && byte <= 0x20; }

}  // namespace

namespace {

const unsigned char* find_line_stop_portable(const unsigned char* begin, const unsigned char* end) noexcept {
    return std::find_if(begin, end, is_line_stop);
}

static_assert((end_mark & ~0x10) == '\n');

#if defined(__SSE2__)

// Marks the LF, CR and end-mark bytes among sixteen. Clearing bit 4 folds 0x1A onto 0x0A, and no
// other byte lands on 0x0A that way, so two comparisons find all three.
__m128i line_stops_sse2(const unsigned char* at) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i folded = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(~0x10)));
    return _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('\n')),
                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
}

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

#endif

#if COSTCORE_X86_LOOPS

// The same as line_stops_sse2, for 32 bytes.
[[gnu::target("avx2")]] inline __m256i line_stops_avx2(const unsigned char* at) noexcept {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i folded = _mm256_and_si256(bytes, _mm256_set1_epi8(static_cast<char>(~0x10)));
    return _mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('\n')),
                           _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')));
}

[[gnu::target("avx2")]] const unsigned char* find_line_stop_avx2(const unsigned char* begin,
                                                                 const unsigned char* end) noexcept {
    while (end - begin >= 128) {
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(line_stops_avx2(begin), line_stops_avx2(begin + 32)),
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

#endif

}  // namespace

std::span<const LineStopScanVariant> line_stop_scans() noexcept {
    static const LineStopScanVariant scans[] = {
        {"portable", &find_line_stop_portable, true},
#if defined(__SSE2__)
        {"sse2", &find_line_stop_sse2, true},
#endif
#if COSTCORE_X86_LOOPS
        {"avx2", &find_line_stop_avx2, costcore::cpu_features().avx2},
#endif
    };
    return scans;
}

const unsigned char* find_line_stop(const unsigned char* begin, const unsigned char* end) noexcept {
    static LineStopScan* const chosen = costcore::last_that_runs_here(line_stop_scans());
    return chosen(begin, end);
}

LineReader::LineReader(costcore::Input& input, std::span<unsigned char> buffer)
    : input_(input), buffer_(buffer) {}

int LineReader::peek() {
    if (position_ < end_) {
        return buffer_[position_];
    }
    if (!exhausted_) {
        const costcore::IoResult result =
            costcore::read_some(input_, reinterpret_cast<char*>(buffer_.data()), buffer_.size());
        position_ = 0;
        end_ = result.count;
        if (result.count != 0) {
            return buffer_[0];
        }
        exhausted_ = true;
        read_error_ = result.error;
    }
    return read_error_ != 0 ? read_failed : at_end;
}

ExitStatus LineReader::read_number(costcore::Cost& value) {
    bool skipped = false;
    int byte = peek();
    while (is_separator(byte) && byte != end_mark) {
        advance();
        skipped = true;
        byte = peek();
    }
    if (byte == end_mark) {
        return ExitStatus::invalid_number;
    }
    if (byte == at_end || byte == read_failed) {
        if (!skipped) {
            return ExitStatus::invalid_number;
        }
        if (byte == read_failed) {
            return read_failure_status(read_error_);
        }
        value = 0;
        return ExitStatus::success;
    }

    char run[max_number_run];
    std::size_t length = 0;
    while (length < max_number_run) {
        byte = peek();
        if (byte == read_failed) {
            return read_failure_status(read_error_);
        }
        if (byte == at_end || is_separator(byte)) {
            break;
        }
        run[length++] = static_cast<char>(byte);
        advance();
    }
    const std::optional<costcore::Cost> number = parse_number({run, length});
    if (!number) {
        return ExitStatus::invalid_number;
    }
    value = *number;
    return ExitStatus::success;
}

template <typename Take>
ExitStatus LineReader::scan_line(Take&& take) {
    for (;;) {
        const int byte = peek();
        if (byte == read_failed) {
            return read_failure_status(read_error_);
        }
        if (byte == at_end) {
            return ExitStatus::success;
        }
        const unsigned char* begin = buffer_.data() + position_;
        const unsigned char* stop = find_line_stop(begin, buffer_.data() + end_);
        take(begin, stop);
        position_ += static_cast<std::size_t>(stop - begin);
        if (position_ < end_) {
            return ExitStatus::success;
        }
    }
}

ExitStatus LineReader::discard_rest_of_line() {
    if (const ExitStatus status = scan_line([](const unsigned char*, const unsigned char*) {});
        status != ExitStatus::success) {
        return status;
    }
    return consume_line_end();
}

ExitStatus LineReader::read_line(std::span<unsigned char> keep, LineRead& line) {
    line = LineRead{};
    return scan_line([&](const unsigned char* begin, const unsigned char* stop) {
        const auto size = static_cast<std::size_t>(stop - begin);
        const std::size_t room = keep.size() - line.kept;
        const std::size_t copied = std::min(room, size);
        if (copied != 0) {
            std::memcpy(keep.data() + line.kept, begin, copied);
        }
        line.kept += copied;
        line.length += size;
    });
}

ExitStatus LineReader::consume_line_end() {
    int byte = peek();
    if (byte == read_failed) {
        return read_failure_status(read_error_);
    }
    if (byte == '\n') {
        advance();
    } else if (byte == '\r') {
        advance();
        // A CR not followed by LF ends the line by itself; the byte after it begins the next.
        byte = peek();
        if (byte == read_failed) {
            return read_failure_status(read_error_);
        }
        if (byte == '\n') {
            advance();
        }
    }
    return ExitStatus::success;
}

}  // namespace linecost
