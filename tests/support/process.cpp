#include "process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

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
        fail(path.c_str());
    }
    return fd;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string program_path(const char* variable, const char* built_path) {
    const std::string value = environment(variable);
    return value.empty() ? std::string(built_path) : value;
}

bool through_runner() { return !environment("COSTTOOLS_RUNNER").empty(); }

std::string_view expected_line_end() {
    return environment("COSTTOOLS_LINE_END") == "crlf" ? std::string_view("\r\n") : std::string_view("\n");
}

std::string line(std::string_view text) {
    return std::string(text) + std::string(expected_line_end());
}

ProcessResult run_process(const std::string& path, std::string_view input,
                          const ProcessOptions& options) {
    // A child that stops reading must not kill this process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    Pipe in;
    int child_in = -1;
    if (options.stdin_path) {
        child_in = open_or_fail(*options.stdin_path, O_RDONLY);
    } else {
        in = make_pipe();
        child_in = in.read_end;
    }
    Pipe out;
    int child_out = -1;
    if (options.stdout_path) {
        child_out = open_or_fail(*options.stdout_path, O_WRONLY);
    } else {
        out = make_pipe();
        child_out = out.write_end;
    }
    Pipe err = make_pipe();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_in, 0);
    posix_spawn_file_actions_adddup2(&actions, child_out, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write_end, 2);
    std::string runner = environment("COSTTOOLS_RUNNER");
    std::vector<char*> argv;
    if (!runner.empty()) {
        argv.push_back(runner.data());
    }
    argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        fail(path.c_str());
    }
    ::close(child_in);
    ::close(child_out);
    close_fd(err.write_end);
    in.read_end = -1;
    out.write_end = -1;
    if (options.close_stdout) {
        close_fd(out.read_end);
    }
    if (in.write_end >= 0) {
        ::fcntl(in.write_end, F_SETFL, O_NONBLOCK);
    }

    ProcessResult result;
    std::string_view pending = input;
    std::string tail(64 * 1024, options.endless_tail.value_or('\0'));
    if (in.write_end >= 0 && pending.empty() && !options.endless_tail) {
        close_fd(in.write_end);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    while (out.read_end >= 0 || err.read_end >= 0) {
        std::vector<pollfd> fds;
        if (in.write_end >= 0) fds.push_back({in.write_end, POLLOUT, 0});
        if (out.read_end >= 0) fds.push_back({out.read_end, POLLIN, 0});
        if (err.read_end >= 0) fds.push_back({err.read_end, POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
            fail("poll");
        }
        for (const pollfd& entry : fds) {
            if (entry.revents == 0) continue;
            if (entry.fd == in.write_end) {
                const std::string_view chunk = pending.empty() ? std::string_view(tail) : pending;
                const ssize_t written = ::write(in.write_end, chunk.data(), chunk.size());
                if (written < 0) {
                    if (errno != EAGAIN) close_fd(in.write_end);
                    continue;
                }
                if (!pending.empty()) pending.remove_prefix(static_cast<std::size_t>(written));
                if (pending.empty() && !options.endless_tail) close_fd(in.write_end);
                continue;
            }
            char buffer[65536];
            const ssize_t count = ::read(entry.fd, buffer, sizeof buffer);
            std::string& sink = entry.fd == out.read_end ? result.out : result.err;
            if (count > 0) {
                sink.append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close_fd(entry.fd == out.read_end ? out.read_end : err.read_end);
            }
        }
    }
    close_fd(in.write_end);
    close_fd(out.read_end);
    close_fd(err.read_end);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace testing_support
