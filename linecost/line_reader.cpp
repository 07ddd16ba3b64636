#include "line_reader.hpp"

#include <algorithm>
#include <cstring>

#include "number_syntax.hpp"

#if defined(__SSE2__)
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

#if defined(__SSE2__)

namespace {

// Marks the LF, CR and end-mark bytes among sixteen. Clearing bit 4 folds 0x1A onto 0x0A, and no
// other byte lands on 0x0A that way, so two comparisons find all three.
__m128i line_stops(const unsigned char* at) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i folded = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(~0x10)));
    return _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('\n')),
                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
}

}  // namespace

#endif

const unsigned char* find_line_stop(const unsigned char* begin, const unsigned char* end) noexcept {
    static_assert((end_mark & ~0x10) == '\n');
#if defined(__SSE2__)
    // A symbol line can run to gigabytes: look at 64 bytes a step while none of them stops it.
    while (end - begin >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(line_stops(begin), line_stops(begin + 16)),
                                         _mm_or_si128(line_stops(begin + 32), line_stops(begin + 48)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        begin += 64;
    }
    while (end - begin >= 16) {
        const int mask = _mm_movemask_epi8(line_stops(begin));
        if (mask != 0) {
            return begin + __builtin_ctz(static_cast<unsigned>(mask));
        }
        begin += 16;
    }
#endif
    return std::find_if(begin, end, is_line_stop);
}

LineReader::LineReader(costcore::Input& input, std::span<unsigned char> buffer)
    : input_(input), buffer_(buffer) {}

int LineReader::peek() {
    if (position_ < end_) {
        return buffer_[position_];
    }
    if (!exhausted_) {
        const costcore::ReadResult result =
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

int LineReader::read_number(costcore::Cost& value) {
    bool skipped = false;
    int byte = peek();
    while (is_separator(byte) && byte != end_mark) {
        advance();
        skipped = true;
        byte = peek();
    }
    if (byte == end_mark) {
        return invalid_number;
    }
    if (byte == at_end || byte == read_failed) {
        if (!skipped) {
            return invalid_number;
        }
        if (byte == read_failed) {
            return read_failure_code(read_error_);
        }
        value = 0;
        return success;
    }

    char run[max_number_run];
    std::size_t length = 0;
    while (length < max_number_run) {
        byte = peek();
        if (byte == read_failed) {
            return read_failure_code(read_error_);
        }
        if (byte == at_end || is_separator(byte)) {
            break;
        }
        run[length++] = static_cast<char>(byte);
        advance();
    }
    const std::optional<costcore::Cost> number = parse_number({run, length});
    if (!number) {
        return invalid_number;
    }
    value = *number;
    return success;
}

template <typename Take>
int LineReader::scan_line(Take&& take) {
    for (;;) {
        const int byte = peek();
        if (byte == read_failed) {
            return read_failure_code(read_error_);
        }
        if (byte == at_end) {
            return success;
        }
        const unsigned char* begin = buffer_.data() + position_;
        const unsigned char* stop = find_line_stop(begin, buffer_.data() + end_);
        take(begin, stop);
        position_ += static_cast<std::size_t>(stop - begin);
        if (position_ < end_) {
            return success;
        }
    }
}

int LineReader::discard_rest_of_line() {
    if (const int code = scan_line([](const unsigned char*, const unsigned char*) {}); code != success) {
        return code;
    }
    return consume_line_end();
}

int LineReader::read_line(std::span<unsigned char> keep, LineRead& line) {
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

int LineReader::consume_line_end() {
    int byte = peek();
    if (byte == read_failed) {
        return read_failure_code(read_error_);
    }
    if (byte == '\n') {
        advance();
    } else if (byte == '\r') {
        advance();
        // A CR not followed by LF ends the line by itself; the byte after it begins the next.
        byte = peek();
        if (byte == read_failed) {
            return read_failure_code(read_error_);
        }
        if (byte == '\n') {
            advance();
        }
    }
    return success;
}

}  // namespace linecost
