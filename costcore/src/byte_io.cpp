#include "costcore/byte_io.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>
#endif

namespace costcore {

namespace {

// Waits until `wait` succeeds; a wait cut short by a signal is only begun again.
template <typename Wait>
int wait_through_signals(Wait&& wait) {
    int error = 0;
    do {
        error = wait();
    } while (error == EINTR);
    return error;
}

}  // namespace

bool would_block(int error) noexcept { return error == EAGAIN || error == EWOULDBLOCK; }

IoResult read_some(Input& input, char* buffer, std::size_t capacity) {
    for (;;) {
        const IoResult result = input.read(buffer, capacity);
        if (result.error == EINTR) {
            continue;
        }
        if (result.error == EPIPE) {
            return {};
        }
        if (!would_block(result.error)) {
            return result;
        }
        if (const int error = wait_through_signals([&] { return input.wait_until_readable(); }); error != 0) {
            return {0, error};
        }
    }
}

int write_all(Output& output, std::string_view data) {
    while (!data.empty()) {
        const IoResult result = output.write(data.data(), data.size());
        data.remove_prefix(result.count);
        if (result.error == EINTR) {
            continue;
        }
        if (would_block(result.error)) {
            if (const int error = wait_through_signals([&] { return output.wait_until_writable(); }); error != 0) {
                return error;
            }
            continue;
        }
        if (result.error != 0) {
            return result.error;
        }
        if (result.count == 0) {
            return EIO;
        }
    }
    return 0;
}

#ifdef _WIN32

IoResult FdInput::read(char* buffer, std::size_t capacity) {
    const auto request = static_cast<unsigned int>(capacity < INT_MAX ? capacity : INT_MAX);
    const int count = ::_read(fd_, buffer, request);
    if (count < 0) {
        return {0, errno};
    }
    return {static_cast<std::size_t>(count), 0};
}

// The C runtime's descriptors always block; should one still answer EAGAIN, there is no way to
// wait for it, and the read or write fails with that error.
int FdInput::wait_until_readable() { return EAGAIN; }

IoResult FdOutput::write(const char* data, std::size_t size) {
    const auto request = static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
    const int count = ::_write(fd_, data, request);
    if (count < 0) {
        return {0, errno};
    }
    return {static_cast<std::size_t>(count), 0};
}

int FdOutput::wait_until_writable() { return EAGAIN; }

void prepare_standard_handles() {
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
}

#else

namespace {

enum class Readiness { readable, writable };

// One wait for a descriptor left non-blocking by whoever opened it: 0 once it is ready (or in a
// state a read or write will report, such as a hang-up), else the error of the wait.
// select() where it can: poll() refuses (EINVAL) to watch more descriptors than RLIMIT_NOFILE
// allows, and a sandbox may set that limit to 0 once its descriptors are open, while select()
// is bound only by FD_SETSIZE.
int wait_once(int fd, Readiness readiness) {
    if (fd >= 0 && fd < FD_SETSIZE) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        fd_set* const reads = readiness == Readiness::readable ? &set : nullptr;
        fd_set* const writes = readiness == Readiness::writable ? &set : nullptr;
        return ::select(fd + 1, reads, writes, nullptr, nullptr) < 0 ? errno : 0;
    }
    pollfd entry{fd, static_cast<short>(readiness == Readiness::readable ? POLLIN : POLLOUT), 0};
    return ::poll(&entry, 1, -1) < 0 ? errno : 0;
}

}  // namespace

IoResult FdInput::read(char* buffer, std::size_t capacity) {
    const std::size_t request = capacity < SSIZE_MAX ? capacity : SSIZE_MAX;
    const ssize_t count = ::read(fd_, buffer, request);
    if (count < 0) {
        return {0, errno};
    }
    return {static_cast<std::size_t>(count), 0};
}

int FdInput::wait_until_readable() { return wait_once(fd_, Readiness::readable); }

IoResult FdOutput::write(const char* data, std::size_t size) {
    const std::size_t request = size < SSIZE_MAX ? size : SSIZE_MAX;
    const ssize_t count = ::write(fd_, data, request);
    if (count < 0) {
        return {0, errno};
    }
    return {static_cast<std::size_t>(count), 0};
}

int FdOutput::wait_until_writable() { return wait_once(fd_, Readiness::writable); }

void prepare_standard_handles() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

#endif

}  // namespace costcore
