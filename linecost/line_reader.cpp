/*
 * Reads numbers and lines from a byte stream through one buffer, looking a single byte ahead. Both
 * go through peek, which refills the buffer when needed and turns the end of input and a failed
 * read into two values that callers test before using the byte. Reading a number leaves the byte
 * that ended it unread, and read_line leaves the line end, which consume_line_end takes.
 */
#include "line_reader.hpp"

#include <algorithm>
#include <cstring>

#include "line_syntax.hpp"
#include "number_syntax.hpp"

namespace linecost {

LineReader::LineReader(common::Input& input, std::span<unsigned char> buffer) : bytes_(input, buffer) {}

int LineReader::peek() {
    if (bytes_.fill()) {
        return bytes_.peek();
    }
    return bytes_.read_error() != 0 ? read_failed : at_end;
}

ExitStatus LineReader::read_number(costcore::Cost& value) {
    // Decides what an end of input means: empty input is an invalid number, but a single blank
    // followed by the end reads as 0.
    const bool skipped = skip_separators();
    const int byte = peek();
    if (byte == end_mark) {
        return ExitStatus::invalid_number;
    }
    if (byte == at_end || byte == read_failed) {
        return number_at_end(byte == read_failed, skipped, value);
    }
    char run[max_number_run];
    std::size_t length = 0;
    if (const ExitStatus status = read_run(run, length); status != ExitStatus::success) {
        return status;
    }
    const std::optional<costcore::Cost> number = parse_number({run, length});
    if (!number) {
        return ExitStatus::invalid_number;
    }
    // Assigned on success alone, so a failure leaves the caller's value as it was.
    value = *number;
    return ExitStatus::success;
}

bool LineReader::skip_separators() {
    bool skipped = false;
    // The end mark is left unread, so read_number meets it next and rejects it.
    for (int byte = peek(); is_separator(byte) && byte != end_mark; byte = peek()) {
        advance();
        skipped = true;
    }
    return skipped;
}

ExitStatus LineReader::number_at_end(bool read_failed_there, bool skipped, costcore::Cost& value) const {
    if (!skipped) {
        return ExitStatus::invalid_number;
    }
    if (read_failed_there) {
        return read_failure();
    }
    value = 0;
    return ExitStatus::success;
}

ExitStatus LineReader::read_run(std::span<char, max_number_run> run, std::size_t& length) {
    // The bound keeps a long run from overflowing the array; bytes past max_number_run stay in the
    // stream.
    while (length < run.size()) {
        const int byte = peek();
        if (byte == read_failed) {
            return read_failure();
        }
        if (byte == at_end || is_separator(byte)) {
            break;
        }
        run[length++] = static_cast<char>(byte);
        advance();
    }
    return ExitStatus::success;
}

// Hands take one buffered piece at a time, so a long line arrives in several calls.
template <typename Take>
ExitStatus LineReader::scan_line(Take&& take) {
    for (;;) {
        const int byte = peek();
        if (byte == read_failed) {
            return read_failure();
        }
        if (byte == at_end) {
            return ExitStatus::success;
        }
        const unsigned char* begin = bytes_.next();
        const unsigned char* stop = find_line_stop(begin, bytes_.end());
        take(begin, stop);
        bytes_.take_until(stop);
        // A stop short of the buffer's end is a real one; otherwise the buffer ran out and the
        // next peek refills it.
        if (stop < bytes_.end()) {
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
        // Cannot wrap, as kept never exceeds keep.size(). With room for 4, a line of 6 in two
        // pieces of 3 copies 3, then 1, giving kept 4 and length 6.
        const std::size_t room = keep.size() - line.kept;
        const std::size_t copied = std::min(room, size);
        if (copied != 0) {
            std::memcpy(keep.data() + line.kept, begin, copied);
        }
        line.kept += copied;
        line.length += size;
    });
}

// Takes LF, CR or CR LF as one line end; at the end of input, or before another byte, it takes
// nothing and still succeeds.
ExitStatus LineReader::consume_line_end() {
    int byte = peek();
    if (byte == read_failed) {
        return read_failure();
    }
    if (byte == '\n') {
        advance();
    } else if (byte == '\r') {
        advance();
        // A CR not followed by LF ends the line by itself; the byte after it begins the next.
        byte = peek();
        if (byte == read_failed) {
            return read_failure();
        }
        if (byte == '\n') {
            advance();
        }
    }
    return ExitStatus::success;
}

}  // namespace linecost
