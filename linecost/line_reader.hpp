// Reads the instance line by line: three numbers, the rest of their line, one whole line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "costcore/byte_io.hpp"
#include "costcore/recurrence.hpp"
#include "exit_status.hpp"

namespace linecost {

// The byte that marks the end of the input wherever it stands; it is never consumed.
inline constexpr unsigned char end_mark = 0x1A;

// First LF, CR or end mark in [begin, end), or end: the fastest of line_stop_scans() that this
// processor runs, chosen on the first call.
const unsigned char* find_line_stop(const unsigned char* begin, const unsigned char* end) noexcept;

using LineStopScan = const unsigned char*(const unsigned char* begin, const unsigned char* end) noexcept;

struct LineStopScanVariant {
    std::string_view name;  // "portable", "sse2", "avx2"
    LineStopScan* function;
    bool runs_here;  // whether this processor has the instructions it uses
};

// Every compiled form of find_line_stop, the portable one first, then each one that needs more of
// the processor than those before it; for the tests that hold them against each other.
std::span<const LineStopScanVariant> line_stop_scans() noexcept;

// What a line read found: its full length, and its first bytes copied into the caller's storage.
struct LineRead {
    std::uint64_t length = 0;
    std::size_t kept = 0;
};

// Every operation returns ExitStatus::success, or the status the run stops with.
class LineReader {
public:
    // Reads through `buffer`, which the caller owns; the larger it is, the fewer reads a long
    // line takes.
    LineReader(costcore::Input& input, std::span<unsigned char> buffer);

    // Skips bytes 0x00 to 0x20 but the end mark, then reads the run of bytes up to the next such
    // byte (at most 255 of them; the rest is left for the next read) as one number. After skipped
    // bytes the true end of the input reads as 0.
    ExitStatus read_number(costcore::Cost& value);

    // Consumes everything up to and including the next line end; stops before an end mark.
    ExitStatus discard_rest_of_line();

    // Reads the bytes up to the next line end (or end mark, or the end) without consuming the line
    // end, keeping the first `keep.size()` of them.
    ExitStatus read_line(std::span<unsigned char> keep, LineRead& line);

    // Consumes LF, CR LF or a lone CR, when one stands next.
    ExitStatus consume_line_end();

private:
    static constexpr int at_end = -1;
    static constexpr int read_failed = -2;

    // The next byte without consuming it, or at_end, or read_failed.
    int peek();
    // Consumes the byte that peek() just returned.
    void advance() noexcept { ++position_; }
    // Scans to the next LF, CR or end mark, handing every stretch of bytes before it to `take`.
    template <typename Take>
    ExitStatus scan_line(Take&& take);

    costcore::Input& input_;
    std::span<unsigned char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool exhausted_ = false;
    int read_error_ = 0;
};

}  // namespace linecost
