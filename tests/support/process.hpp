// Runs a built program as a child process with given standard-input bytes and collects what it
// wrote and how it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace testing_support {

// Standard input a pipe, the default. The input is written in writes of at most `piece_size` bytes
// (0: all there is in one), then `pieces`, one write each; each write `pause_ms` after the last (the
// first after the start) and no sooner than the child has read all before it, so that no read of
// the child's takes bytes of two (a piece the pipe takes only part of is written on at once).
struct PipeInput {
    // After the writes the pipe is closed, the end of the input; or kept open, an input that never
    // ends; or this byte is written on for as long as the child reads.
    struct Closed {};
    struct KeptOpen {};
    struct Endless {
        char byte;
    };

    std::vector<std::string> pieces{};
    std::size_t piece_size = 0;
    int pause_ms = 0;
    // O_NONBLOCK belongs to the open pipe, so the child's descriptor has it too.
    bool nonblocking = false;
    std::variant<Closed, KeptOpen, Endless> after{};
};

// Standard input a regular file that holds the input, so that one read can take all of it.
struct FileInput {};

// Standard input this path opened for reading instead of the input (e.g. a directory, to make
// reads fail).
struct PathInput {
    std::string path;
};

// Standard input a pseudo-terminal in canonical mode, without echo: the input and then `typed` are
// typed on its other side, one write each, `pause_ms` apart, so that a line reaches the child
// whole, and 0x04 (Ctrl-D) ends a line without a line end or, at the start of a line, is a read of
// nothing, the end of the input. The terminal stays open until the child ends.
struct TerminalInput {
    std::vector<std::string> typed{};
    int pause_ms = 0;
};

using StandardInput = std::variant<PipeInput, FileInput, PathInput, TerminalInput>;

// Limits set for the child before the program starts (through run_limited): RLIMIT_AS,
// RLIMIT_FSIZE and RLIMIT_STACK in bytes (soft and hard), and RLIMIT_NOFILE's soft limit; unset:
// as they are.
struct Limits {
    std::optional<std::uint64_t> address_space;
    std::optional<std::uint64_t> file_size;
    std::optional<std::uint64_t> descriptors;
    std::optional<std::uint64_t> stack;
};

struct ProcessOptions {
    // The arguments after the program's name.
    std::vector<std::string> arguments;
    StandardInput input{};
    // Open this path for appending as standard output instead of a pipe (e.g. /dev/full).
    std::optional<std::string> stdout_path;
    // Open this path for appending as standard error instead of a pipe.
    std::optional<std::string> stderr_path;
    // Close the reading end of the standard-output pipe before the child starts.
    bool close_stdout = false;
    // Standard output a non-blocking pipe that is full when the child starts and is drained only
    // this many milliseconds later. What filled it is not part of ProcessResult::out.
    std::optional<int> stdout_full_for_ms;
    Limits limits{};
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

// True when this machine gives a pseudo-terminal: a container may have no /dev/pts mounted, and
// then the rows that type on a terminal skip.
bool pseudo_terminals_open();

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
