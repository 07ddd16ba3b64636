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

// Runs `path` (through the runner in COSTTOOLS_RUNNER, e.g. "wine", when that is set).
ProcessResult run_process(const std::string& path, std::string_view input,
                          const ProcessOptions& options = {});

// The program under test: the path in the environment variable `variable` when set (a build for
// another platform), else `built_path`.
std::string program_path(const char* variable, const char* built_path);

// True when the programs run through a runner such as wine, where Linux devices and descriptor
// tricks do not reach the program as they would natively.
bool through_runner();

// Skips the rest of a test that needs Linux devices or pipe tricks, which a runner such as wine
// does not pass on as they are. For use in a GoogleTest body only.
#define SKIP_THROUGH_RUNNER()                                                                      \
    if (testing_support::through_runner()) GTEST_SKIP() << "needs native Linux devices"

// The line end the programs under test write: CR LF when COSTTOOLS_LINE_END is "crlf", else LF.
std::string_view expected_line_end();

// `text` followed by the expected line end.
std::string line(std::string_view text);

}  // namespace testing_support
