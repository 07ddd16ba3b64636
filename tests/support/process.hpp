// Runs a built program as a child process with given standard-input bytes and collects what it
// wrote and how it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct ProcessOptions {
    // The arguments after the program's name.
    std::vector<std::string> arguments;
    // Open this path as standard input instead of a pipe (e.g. a directory, to make reads fail).
    std::optional<std::string> stdin_path;
    // Standard input a regular file that holds the input, so that one read can take all of it.
    bool input_from_file = false;
    // Standard input a pseudo-terminal in canonical mode, without echo: the input is typed on
    // its other side, so that a line reaches the child whole, and 0x04 (Ctrl-D) ends a line
    // without a line end or, at the start of a line, is a read of nothing, the end of the input.
    // The terminal stays open until the child ends.
    bool stdin_terminal = false;
    // Open this path for appending as standard output instead of a pipe (e.g. /dev/full).
    std::optional<std::string> stdout_path;
    // Open this path for appending as standard error instead of a pipe.
    std::optional<std::string> stderr_path;
    // Close the reading end of the standard-output pipe before the child starts.
    bool close_stdout = false;
    // After the input, these pieces, one write each, each one `input_pause_ms` after the last and,
    // through a pipe, no sooner than the child has read all before it, so that no read of the
    // child's takes bytes of two (a piece the pipe takes only part of is written on at once).
    std::vector<std::string> input_pieces;
    // After the input, keep writing this byte for as long as the child reads.
    std::optional<char> endless_tail;
    // After the input, keep standard input open: the input never ends.
    bool keep_stdin_open = false;
    // Standard input a non-blocking pipe. O_NONBLOCK belongs to the open pipe, so the child's
    // descriptor has it too.
    bool nonblocking_stdin = false;
    // A slow writer: the input in writes of at most `input_piece` bytes (0: all there is), each
    // one `input_pause_ms` after the last (the first after the start), as the pieces above.
    std::size_t input_piece = 0;
    int input_pause_ms = 0;
    // Standard output a non-blocking pipe that is full when the child starts and is drained only
    // this many milliseconds later. What filled it is not part of ProcessResult::out.
    std::optional<int> stdout_full_for_ms;
    // Limits set for the child before the program starts: RLIMIT_AS and RLIMIT_FSIZE in bytes
    // (soft and hard), and RLIMIT_NOFILE's soft limit.
    std::optional<std::uint64_t> address_space_limit;
    std::optional<std::uint64_t> file_size_limit;
    std::optional<std::uint64_t> descriptor_limit;
    // Kill the child after this many seconds.
    int timeout_seconds = 60;
};

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or -1 when the child did not exit normally
    int signal = 0;   // the signal that ended the child, or 0
    bool timed_out = false;
};

// Runs `path` (through the runner in COSTTOOLS_RUNNER, e.g. "wine", when that is set). The child
// starts with SIGPIPE and SIGXFSZ at their defaults, as from a shell, whatever this process does
// with them.
ProcessResult run_process(const std::string& path, std::string_view input, const ProcessOptions& options = {});

// The program under test: the path in the environment variable `variable` when set (a build for
// another platform), else `built_path`.
std::string program_path(const char* variable, const char* built_path);

// True when the programs run through a runner (COSTTOOLS_RUNNER): wine, or qemu for another
// processor.
bool through_runner();

// True when the programs see this machine's Linux devices and descriptors as they are: run
// natively, or through an emulator of another processor on the same kernel (qemu-user; the
// suite sets COSTTOOLS_RUNNER_SHARES_KERNEL=1), but not through wine.
bool sees_linux_streams();

// Skips the rest of a test that needs Linux devices or pipe tricks, which a runner such as wine
// does not pass on as they are. For use in a GoogleTest body only.
#define SKIP_WITHOUT_LINUX_STREAMS() \
    if (!testing_support::sees_linux_streams()) GTEST_SKIP() << "needs native Linux devices"

// Skips the rest of a test of what the program does under a resource limit: through a runner the
// limit falls on the runner too, which needs far more than the program. For use in a GoogleTest
// body only.
#define SKIP_THROUGH_RUNNER() \
    if (testing_support::through_runner()) GTEST_SKIP() << "a limit would fall on the runner"

// The line end the programs under test write: CR LF when COSTTOOLS_LINE_END is "crlf", else LF.
std::string_view expected_line_end();

// A file in the temporary folder with the given contents, removed again with this object.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view contents);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const noexcept { return path_; }
    std::string contents() const;

private:
    std::string path_;
};

}  // namespace testing_support
