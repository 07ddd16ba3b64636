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
#include <memory>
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

// The limits' wrapper and its arguments, in the order run_limited takes them; nothing without limits.
std::vector<std::string> limit_words(const Limits& limits) {
    const std::optional<std::uint64_t> in_order[] = {limits.address_space, limits.file_size, limits.descriptors,
                                                     limits.stack};
    if (std::none_of(std::begin(in_order), std::end(in_order), [](const auto& limit) { return limit.has_value(); })) {
        return {};
    }
    std::vector<std::string> words = {RUN_LIMITED_PATH};
    for (const std::optional<std::uint64_t>& limit : in_order) {
        words.push_back(limit_argument(limit));
    }
    return words;
}

// The command line of the child: the limits' wrapper when there are limits, the runner when
// there is one, the program and its arguments.
std::vector<std::string> command_line(const std::string& path, const ProcessOptions& options) {
    std::vector<std::string> words = limit_words(options.limits);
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

// The child's end of standard input, and this side's: where the input is written, when it is.
struct InputEnds {
    int child = -1;
    int write_end = -1;
    std::unique_ptr<TemporaryFile> file;  // the file the child reads, for FileInput
};

InputEnds open_input(const PipeInput& mode, std::string_view) {
    const Pipe pipe = make_pipe();
    if (mode.nonblocking) make_nonblocking(pipe.read_end);
    return {pipe.read_end, pipe.write_end, nullptr};
}

InputEnds open_input(const FileInput&, std::string_view input) {
    auto file = std::make_unique<TemporaryFile>(input);
    const int child = open_or_fail(file->path(), O_RDONLY);
    return {child, -1, std::move(file)};
}

InputEnds open_input(const PathInput& mode, std::string_view) {
    return {open_or_fail(mode.path, O_RDONLY), -1, nullptr};
}

InputEnds open_input(const TerminalInput&, std::string_view) {
    const Terminal terminal = open_terminal();
    return {terminal.child_side, terminal.typed_side, nullptr};
}

// What is written to standard input, one write a piece, and what comes after the last.
struct FeedPlan {
    std::vector<std::string> writes;
    std::chrono::milliseconds pause{0};
    std::optional<char> endless_byte{};  // written on for as long as the child reads
    bool stays_open = false;             // not closed after the writes, but when the child ends
    bool waits_for_drain = false;        // a piece waits until the child has read all before it
};

std::vector<std::string> cut(std::string_view input, std::size_t piece_size) {
    std::vector<std::string> writes;
    const std::size_t piece = piece_size == 0 ? input.size() : piece_size;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        writes.emplace_back(input.substr(at, piece));
    }
    return writes;
}

FeedPlan feed_plan(const PipeInput& mode, std::string_view input) {
    FeedPlan plan{.writes = cut(input, mode.piece_size), .pause = std::chrono::milliseconds(mode.pause_ms)};
    plan.writes.insert(plan.writes.end(), mode.pieces.begin(), mode.pieces.end());
    if (const auto* endless = std::get_if<PipeInput::Endless>(&mode.after)) plan.endless_byte = endless->byte;
    plan.stays_open = !std::holds_alternative<PipeInput::Closed>(mode.after);
    plan.waits_for_drain = true;
    return plan;
}

FeedPlan feed_plan(const TerminalInput& mode, std::string_view input) {
    FeedPlan plan{.writes = cut(input, 0), .pause = std::chrono::milliseconds(mode.pause_ms)};
    plan.writes.insert(plan.writes.end(), mode.typed.begin(), mode.typed.end());
    plan.stays_open = true;
    return plan;
}

FeedPlan feed_plan(const FileInput&, std::string_view) { return {}; }
FeedPlan feed_plan(const PathInput&, std::string_view) { return {}; }

// Writes standard input as its plan says, while the child runs.
class Feeder {
public:
    Feeder(int fd, FeedPlan plan, Clock::time_point start)
        : fd_(fd), plan_(std::move(plan)), tail_(64 * 1024, plan_.endless_byte.value_or('\0')),
          next_write_(start + plan_.pause) {
        if (fd_ >= 0) ::fcntl(fd_, F_SETFL, O_NONBLOCK);
        if (plan_.writes.empty() && !plan_.endless_byte && !plan_.stays_open) close_fd(fd_);
    }

    // Adds the input to `fds` when it is to be written now, else brings `wake` to when it may be.
    // A piece begun is written on at once; the next waits for its time and, through a pipe, until
    // the child has read the pieces before it.
    void poll_for(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake) {
        piece_due_ = pending_.empty() && next_piece_ < plan_.writes.size();
        const bool feed = fd_ >= 0 && (!pending_.empty() || piece_due_ || plan_.endless_byte);
        if (!feed) return;
        const bool drained = !piece_due_ || !plan_.waits_for_drain || pipe_is_drained(fd_);
        if (!piece_due_ || (now >= next_write_ && drained)) {
            fds.push_back({fd_, POLLOUT, 0});
        } else {
            wake = std::min(wake, now >= next_write_ ? now + std::chrono::milliseconds(1) : next_write_);
        }
    }

    bool owns(int fd) const noexcept { return fd >= 0 && fd == fd_; }

    void write_some() {
        if (piece_due_) pending_ = plan_.writes[next_piece_++];
        const std::string_view chunk = pending_.empty() ? std::string_view(tail_) : pending_;
        const ssize_t written = ::write(fd_, chunk.data(), chunk.size());
        if (written < 0) {
            if (errno != EAGAIN) close_fd(fd_);
            return;
        }
        if (!pending_.empty()) pending_.remove_prefix(static_cast<std::size_t>(written));
        if (!pending_.empty()) return;
        next_write_ = Clock::now() + plan_.pause;
        if (next_piece_ == plan_.writes.size() && !plan_.endless_byte && !plan_.stays_open) close_fd(fd_);
    }

    void close() { close_fd(fd_); }

private:
    int fd_;
    FeedPlan plan_;
    std::string tail_;
    Clock::time_point next_write_;
    std::size_t next_piece_ = 0;
    std::string_view pending_;  // what is left of the piece being written
    bool piece_due_ = false;
};

// Reads what the child writes on the pipes of its standard output and error.
class Collector {
public:
    Collector(int out, int err, std::size_t prefilled, Clock::time_point drain_from)
        : out_(out), err_(err), prefilled_(prefilled), drain_from_(drain_from) {}

    // With both outputs in files there is nothing to see the end by but the child itself.
    bool has_pipes() const noexcept { return out_ >= 0 || err_ >= 0; }

    void poll_for(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake) const {
        if (out_ >= 0 && now >= drain_from_) fds.push_back({out_, POLLIN, 0});
        if (out_ >= 0 && now < drain_from_) wake = std::min(wake, drain_from_);
        if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
        if (!has_pipes()) wake = std::min(wake, now + std::chrono::milliseconds(5));
    }

    void read_some(int fd, ProcessResult& result) {
        char buffer[65536];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0 && fd == out_) {
            // The bytes that filled the pipe come out first.
            const std::size_t skipped = std::min(prefilled_, static_cast<std::size_t>(count));
            prefilled_ -= skipped;
            result.out.append(buffer + skipped, static_cast<std::size_t>(count) - skipped);
        } else if (count > 0) {
            result.err.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            close_fd(fd == out_ ? out_ : err_);
        }
    }

    void close() {
        close_fd(out_);
        close_fd(err_);
    }

private:
    int out_;
    int err_;
    std::size_t prefilled_;
    Clock::time_point drain_from_;
};

// The ends of the child's standard streams, and this side's.
struct ChildStreams {
    InputEnds in;
    FeedPlan feed;
    Pipe out;
    Pipe err;
    std::size_t prefilled = 0;  // what filled the standard-output pipe before the child started
};

// A pipe, or `path` opened for appending as the child's end of it.
Pipe open_output(const std::optional<std::string>& path) {
    return path ? Pipe{-1, open_or_fail(*path, O_WRONLY | O_APPEND)} : make_pipe();
}

ChildStreams open_streams(std::string_view input, const ProcessOptions& options) {
    ChildStreams streams{std::visit([&](const auto& mode) { return open_input(mode, input); }, options.input),
                         std::visit([&](const auto& mode) { return feed_plan(mode, input); }, options.input),
                         open_output(options.stdout_path), open_output(options.stderr_path)};
    if (options.stdout_full_for_ms && streams.out.read_end >= 0) {
        make_nonblocking(streams.out.write_end);
        streams.prefilled = fill_pipe(streams.out.write_end);
    }
    return streams;
}

// Feeds and collects until the child's outputs close (or, with both in files, it ends) or the
// time is up, when it is killed; true when the child was reaped on the way, with its `status`.
bool exchange(pid_t pid, Feeder& feeder, Collector& collector, Clock::time_point deadline, ProcessResult& result,
              int& status) {
    for (;;) {
        if (!collector.has_pipes() && ::waitpid(pid, &status, WNOHANG) == pid) {
            return true;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            return false;
        }
        auto wake = deadline;
        std::vector<pollfd> fds;
        feeder.poll_for(now, fds, wake);
        collector.poll_for(now, fds, wake);
        if (::poll(fds.data(), fds.size(), milliseconds_until(wake)) < 0 && errno != EINTR) {
            fail("poll");
        }
        for (const pollfd& entry : fds) {
            if (entry.revents == 0) continue;
            if (feeder.owns(entry.fd)) {
                feeder.write_some();
            } else {
                collector.read_some(entry.fd, result);
            }
        }
    }
}

void wait_for_end(pid_t pid, bool reaped, int status, ProcessResult& result) {
    while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

std::string program_path(const char* variable, const char* built_path) {
    const std::string value = environment(variable);
    return value.empty() ? std::string(built_path) : value;
}

bool through_runner() { return !environment("COSTTOOLS_RUNNER").empty(); }

bool pseudo_terminals_open() {
    const int typed_side = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (typed_side < 0) {
        return false;
    }
    char name[128];
    bool opened = false;
    if (::grantpt(typed_side) == 0 && ::unlockpt(typed_side) == 0 && ::ptsname_r(typed_side, name, sizeof name) == 0) {
        const int child_side = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        opened = child_side >= 0;
        if (opened) {
            ::close(child_side);
        }
    }
    ::close(typed_side);
    return opened;
}

bool sees_linux_streams() { return !through_runner() || environment("COSTTOOLS_RUNNER_SHARES_KERNEL") == "1"; }

std::string_view expected_line_end() {
    return environment("COSTTOOLS_LINE_END") == "crlf" ? std::string_view("\r\n") : std::string_view("\n");
}

ProcessResult run_process(const std::string& path, std::string_view input, const ProcessOptions& options) {
    // A child that stops reading must not kill this process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    ChildStreams streams = open_streams(input, options);
    const pid_t pid =
        spawn(command_line(path, options), streams.in.child, streams.out.write_end, streams.err.write_end);
    close_fd(streams.in.child);
    close_fd(streams.out.write_end);
    close_fd(streams.err.write_end);
    if (options.close_stdout) {
        close_fd(streams.out.read_end);
    }

    const auto start = Clock::now();
    Feeder feeder(streams.in.write_end, std::move(streams.feed), start);
    Collector collector(streams.out.read_end, streams.err.read_end, streams.prefilled,
                        start + std::chrono::milliseconds(options.stdout_full_for_ms.value_or(0)));
    ProcessResult result;
    int status = 0;
    const bool reaped =
        exchange(pid, feeder, collector, start + std::chrono::seconds(options.timeout_seconds), result, status);
    feeder.close();
    collector.close();
    wait_for_end(pid, reaped, status, result);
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
