#include "process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "lines.hpp"

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    return {fds[0], fds[1]};
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int open_or_fail(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        fail(path);
    }
    return fd;
}

void make_nonblocking(int fd) {
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        fail("fcntl");
    }
}

// Writes into a non-blocking pipe until it takes no byte more; returns how many it took.
std::size_t fill_pipe(int fd) {
    static const std::string block(65536, 'f');
    std::size_t filled = 0;
    for (const std::size_t piece : {std::size_t{65536}, std::size_t{4096}, std::size_t{1}}) {
        for (;;) {
            const ssize_t written = ::write(fd, block.data(), piece);
            if (written < 0) {
                if (errno != EAGAIN) fail("filling the output pipe");
                break;
            }
            filled += static_cast<std::size_t>(written);
        }
    }
    return filled;
}

// A pseudo-terminal: the child reads `child_side`, the test types on `typed_side`.
struct Terminal {
    int typed_side = -1;
    int child_side = -1;
};

// Canonical mode, with 0x04 as the end-of-file key, as a terminal is for a program run from a
// shell; no echo, which nobody reads.
Terminal open_terminal() {
    const int typed_side = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (typed_side < 0 || ::grantpt(typed_side) != 0 || ::unlockpt(typed_side) != 0 ||
        ::ptsname_r(typed_side, name, sizeof name) != 0) {
        fail("pseudo-terminal");
    }
    const int child_side = open_or_fail(name, O_RDWR | O_NOCTTY);
    termios modes{};
    if (::tcgetattr(child_side, &modes) != 0) {
        fail("tcgetattr");
    }
    modes.c_lflag |= ICANON;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    modes.c_cc[VEOF] = 0x04;
    if (::tcsetattr(child_side, TCSANOW, &modes) != 0) {
        fail("tcsetattr");
    }
    return {typed_side, child_side};
}

// What standard input is given, one write a piece: the input (cut into pieces of at most
// `input_piece` bytes when that is set), then the pieces of the options.
std::vector<std::string> input_writes(std::string_view input, const ProcessOptions& options) {
    std::vector<std::string> writes;
    const std::size_t piece = options.input_piece == 0 ? input.size() : options.input_piece;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        writes.emplace_back(input.substr(at, piece));
    }
    writes.insert(writes.end(), options.input_pieces.begin(), options.input_pieces.end());
    return writes;
}

// Whether the child has read everything written to the pipe: only then is the next piece sure to
// be a read of its own, however long the child was kept from running.
bool pipe_is_drained(int write_end) {
    int queued = 0;
    return ::ioctl(write_end, FIONREAD, &queued) != 0 || queued == 0;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string limit_argument(const std::optional<std::uint64_t>& limit) {
    return limit ? std::to_string(*limit) : std::string("-");
}

// The command line of the child: the limits' wrapper when there are limits, the runner when
// there is one, the program and its arguments.
std::vector<std::string> command_line(const std::string& path, const ProcessOptions& options) {
    std::vector<std::string> words;
    if (options.address_space_limit || options.file_size_limit || options.descriptor_limit) {
        words = {RUN_LIMITED_PATH, limit_argument(options.address_space_limit), limit_argument(options.file_size_limit),
                 limit_argument(options.descriptor_limit)};
    }
    if (const std::string runner = environment("COSTTOOLS_RUNNER"); !runner.empty()) {
        words.push_back(runner);
    }
    words.push_back(path);
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    return words;
}

pid_t spawn(std::vector<std::string> words, int child_in, int child_out, int child_err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_in, 0);
    posix_spawn_file_actions_adddup2(&actions, child_out, 1);
    posix_spawn_file_actions_adddup2(&actions, child_err, 2);
    // Ignored signals stay ignored across exec: without this the child would inherit this
    // process's SIG_IGN for SIGPIPE and hide whether the program ignores it itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        fail(words.front());
    }
    return pid;
}

int milliseconds_until(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

std::string program_path(const char* variable, const char* built_path) {
    const std::string value = environment(variable);
    return value.empty() ? std::string(built_path) : value;
}

bool through_runner() { return !environment("COSTTOOLS_RUNNER").empty(); }

bool sees_linux_streams() { return !through_runner() || environment("COSTTOOLS_RUNNER_SHARES_KERNEL") == "1"; }

std::string_view expected_line_end() {
    return environment("COSTTOOLS_LINE_END") == "crlf" ? std::string_view("\r\n") : std::string_view("\n");
}


ProcessResult run_process(const std::string& path, std::string_view input, const ProcessOptions& options) {
    // A child that stops reading must not kill this process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // Standard input: a path, a file of the input, a terminal or a pipe; `in.write_end` is where
    // the input is written, when it is.
    Pipe in;
    int child_in = -1;
    std::optional<TemporaryFile> input_file;
    if (options.stdin_path) {
        child_in = open_or_fail(*options.stdin_path, O_RDONLY);
    } else if (options.input_from_file) {
        input_file.emplace(input);
        child_in = open_or_fail(input_file->path(), O_RDONLY);
    } else if (options.stdin_terminal) {
        const Terminal terminal = open_terminal();
        in.write_end = terminal.typed_side;
        child_in = terminal.child_side;
    } else {
        in = make_pipe();
        child_in = in.read_end;
        if (options.nonblocking_stdin) make_nonblocking(in.read_end);
    }
    Pipe out;
    int child_out = -1;
    std::size_t prefilled = 0;
    if (options.stdout_path) {
        child_out = open_or_fail(*options.stdout_path, O_WRONLY | O_APPEND);
    } else {
        out = make_pipe();
        child_out = out.write_end;
        if (options.stdout_full_for_ms) {
            make_nonblocking(out.write_end);
            prefilled = fill_pipe(out.write_end);
        }
    }
    Pipe err;
    int child_err = -1;
    if (options.stderr_path) {
        child_err = open_or_fail(*options.stderr_path, O_WRONLY | O_APPEND);
    } else {
        err = make_pipe();
        child_err = err.write_end;
    }

    const pid_t pid = spawn(command_line(path, options), child_in, child_out, child_err);
    ::close(child_in);
    ::close(child_out);
    ::close(child_err);
    in.read_end = out.write_end = err.write_end = -1;
    if (options.close_stdout) {
        close_fd(out.read_end);
    }
    if (in.write_end >= 0) {
        ::fcntl(in.write_end, F_SETFL, O_NONBLOCK);
    }

    ProcessResult result;
    const std::vector<std::string> writes = input_writes(input, options);
    std::size_t next_piece = 0;
    std::string_view pending;  // what is left of the piece being written
    const std::string tail(64 * 1024, options.endless_tail.value_or('\0'));
    const bool input_goes_on = options.endless_tail || options.keep_stdin_open || options.stdin_terminal;
    if (in.write_end >= 0 && writes.empty() && !input_goes_on) {
        close_fd(in.write_end);
    }
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(options.timeout_seconds);
    const auto pause = std::chrono::milliseconds(options.input_pause_ms);
    auto next_write = start + pause;
    const auto drain_from = start + std::chrono::milliseconds(options.stdout_full_for_ms.value_or(0));
    int status = 0;
    bool reaped = false;
    for (;;) {
        // With both outputs in files there is nothing to see the end by but the child itself.
        if (out.read_end < 0 && err.read_end < 0) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                break;
            }
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        auto wake = deadline;
        std::vector<pollfd> fds;
        // A piece begun is written on at once; the next waits for its time and, through a pipe,
        // until the child has read the pieces before it.
        const bool piece_due = pending.empty() && next_piece < writes.size();
        const bool feed = in.write_end >= 0 && (!pending.empty() || piece_due || options.endless_tail);
        const bool drained = !piece_due || options.stdin_terminal || pipe_is_drained(in.write_end);
        const bool feed_now = !piece_due || (now >= next_write && drained);
        if (feed && feed_now) fds.push_back({in.write_end, POLLOUT, 0});
        if (feed && !feed_now)
            wake = std::min(wake, now >= next_write ? now + std::chrono::milliseconds(1) : next_write);
        if (out.read_end >= 0 && now >= drain_from) fds.push_back({out.read_end, POLLIN, 0});
        if (out.read_end >= 0 && now < drain_from) wake = std::min(wake, drain_from);
        if (err.read_end >= 0) fds.push_back({err.read_end, POLLIN, 0});
        if (out.read_end < 0 && err.read_end < 0) wake = std::min(wake, now + std::chrono::milliseconds(5));
        if (::poll(fds.data(), fds.size(), milliseconds_until(wake)) < 0 && errno != EINTR) {
            fail("poll");
        }
        for (const pollfd& entry : fds) {
            if (entry.revents == 0) continue;
            if (entry.fd == in.write_end) {
                if (piece_due) pending = writes[next_piece++];
                const std::string_view chunk = pending.empty() ? std::string_view(tail) : pending;
                const ssize_t written = ::write(in.write_end, chunk.data(), chunk.size());
                if (written < 0) {
                    if (errno != EAGAIN) close_fd(in.write_end);
                    continue;
                }
                if (!pending.empty()) pending.remove_prefix(static_cast<std::size_t>(written));
                if (pending.empty()) next_write = Clock::now() + pause;
                if (pending.empty() && next_piece == writes.size() && !input_goes_on) close_fd(in.write_end);
                continue;
            }
            char buffer[65536];
            const ssize_t count = ::read(entry.fd, buffer, sizeof buffer);
            if (count > 0) {
                if (entry.fd == out.read_end) {
                    // The bytes that filled the pipe come out first.
                    const std::size_t skipped = std::min(prefilled, static_cast<std::size_t>(count));
                    prefilled -= skipped;
                    result.out.append(buffer + skipped, static_cast<std::size_t>(count) - skipped);
                } else {
                    result.err.append(buffer, static_cast<std::size_t>(count));
                }
            } else if (count == 0 || errno != EINTR) {
                close_fd(entry.fd == out.read_end ? out.read_end : err.read_end);
            }
        }
    }
    close_fd(in.write_end);
    close_fd(out.read_end);
    close_fd(err.read_end);

    while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

TemporaryFile::TemporaryFile(std::string_view contents) {
    const std::string folder = environment("TMPDIR");
    std::string name = (folder.empty() ? std::string("/tmp") : folder) + "/costtools-test-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        fail(name);
    }
    path_ = name;
    const bool written = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ::close(fd);
    if (!written) {
        ::unlink(path_.c_str());
        fail(path_);
    }
}

TemporaryFile::~TemporaryFile() { ::unlink(path_.c_str()); }

std::string TemporaryFile::contents() const {
    std::ifstream file(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
