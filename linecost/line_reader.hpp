// Reads the instance line by line: three numbers, the rest of their line, one whole line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/byte_io.hpp"
#include "costcore/recurrence.hpp"
#include "exit_status.hpp"
#include "line_stops.hpp"
#include "line_syntax.hpp"

namespace linecost {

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
    LineReader(common::Input& input, std::span<unsigned char> buffer);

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
    // Skips separators up to an end mark; true when it skipped any.
    bool skip_separators();
    // Where a number should begin the input ended (or a read failed): no number when nothing was
    // skipped before it; after skipped bytes the failed read's status, or 0 at the true end.
    ExitStatus number_at_end(bool read_failed_there, bool skipped, costcore::Cost& value) const;
    // Takes the bytes of a number's run into `run`, up to a separator, the end or a full run.
    ExitStatus read_run(std::span<char, max_number_run> run, std::size_t& length);
    // Consumes the byte that peek() just returned.
    void advance() noexcept { bytes_.take(); }
    // Scans to the next LF, CR or end mark, handing every stretch of bytes before it to `take`.
    template <typename Take>
    ExitStatus scan_line(Take&& take);

    // The status of the read that failed.
    ExitStatus read_failure() const noexcept { return read_failure_status(bytes_.read_error()); }

    common::BufferedInput bytes_;
};

}  // namespace linecost
