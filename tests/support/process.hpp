// Runs a built program as a child process with given standard-input bytes and collects what it
// wrote and how it ended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

struct ProcessOptions {
    // Open this path as standard input instead of a pipe (e.g. a directory, to make reads fail).
    std::optional<std::string> stdin_path;
    // Open this path for writing as standard output instead of a pipe (e.g. /dev/full).
    std::optional<std::string> stdout_path;
    // Close the reading end of the standard-output pipe before the child starts.
    bool close_stdout = false;
    // After the given bytes, keep writing this byte for as long as the child reads.
    std::optional<char> endless_tail;
    // Kill the child after this many seconds.
    int timeout_seconds = 60;
};

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;      // the exit status, or -1 when the child did not exit normally
    int signal = 0;       // the signal that ended the child, or 0
    bool timed_out = false;
};

ProcessResult run_process(const std::string& path, std::string_view input,
                          const ProcessOptions& options = {});

}  // namespace testing_support
