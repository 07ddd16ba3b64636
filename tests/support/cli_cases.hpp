// What the end-to-end tests of both programs share: standard streams in states a caller can
// leave them in.
#pragma once

#include <cstdint>
#include <string>

#include "process.hpp"

namespace testing_support {

// Standard input a non-blocking pipe whose writer is slow and never closes it: the run must wait
// for each piece, and answer without waiting for an end that does not come.
inline ProcessOptions slow_nonblocking_input() {
    ProcessOptions options;
    options.nonblocking_stdin = true;
    options.input_piece = 3;
    options.input_pause_ms = 20;
    options.keep_stdin_open = true;
    options.timeout_seconds = 20;
    return options;
}

// Standard output a non-blocking pipe, full when the run starts and drained later: the run must
// wait until it takes the answer.
inline ProcessOptions full_nonblocking_output(ProcessOptions options = {}) {
    options.stdout_full_for_ms = 200;
    options.timeout_seconds = 20;
    return options;
}

// Which standard streams go to a file that has reached, or all but reached, the file-size limit.
enum class LimitedFile { none, out, err, both };

inline constexpr std::uint64_t file_size_limit = 4096;

inline bool limits_out(LimitedFile limited) { return limited == LimitedFile::out || limited == LimitedFile::both; }
inline bool limits_err(LimitedFile limited) { return limited == LimitedFile::err || limited == LimitedFile::both; }

// A file `room` bytes short of file_size_limit, to append the streams to.
inline std::string file_short_of_limit(std::size_t room) { return std::string(file_size_limit - room, 'x'); }

// `options` with the streams `limited` names appended to `path`, under file_size_limit.
inline ProcessOptions with_limited_file(ProcessOptions options, LimitedFile limited, const std::string& path) {
    if (limited != LimitedFile::none) {
        options.file_size_limit = file_size_limit;
    }
    if (limits_out(limited)) {
        options.stdout_path = path;
    }
    if (limits_err(limited)) {
        options.stderr_path = path;
    }
    return options;
}

}  // namespace testing_support
