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
#include <unistd.h>
#endif

namespace costcore {

int write_all(Output& output, std::string_view data) {
    while (!data.empty()) {
        const WriteResult result = output.write(data.data(), data.size());
        if (result.error != 0) {
            return result.error;
        }
        if (result.count == 0) {
            return EIO;
        }
        data.remove_prefix(result.count);
    }
    return 0;
}

#ifdef _WIN32

ReadResult FdInput::read(char* buffer, std::size_t capacity) {
    const auto request = static_cast<unsigned int>(capacity < INT_MAX ? capacity : INT_MAX);
    const int count = ::_read(fd_, buffer, request);
    if (count < 0) {
        return {0, errno == EPIPE ? 0 : errno};
    }
    return {static_cast<std::size_t>(count), 0};
}

WriteResult FdOutput::write(const char* data, std::size_t size) {
    const auto request = static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
    const int count = ::_write(fd_, data, request);
    if (count < 0) {
        return {0, errno};
    }
    return {static_cast<std::size_t>(count), 0};
}

void prepare_standard_handles() {
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
}

#else

namespace {

// A descriptor left non-blocking by whoever opened it: wait until it is ready instead of failing.
bool wait_until_ready(int fd, short events) {
    pollfd entry{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, -1);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

ReadResult FdInput::read(char* buffer, std::size_t capacity) {
    const std::size_t request = capacity < SSIZE_MAX ? capacity : SSIZE_MAX;
    for (;;) {
        const ssize_t count = ::read(fd_, buffer, request);
        if (count >= 0) {
            return {static_cast<std::size_t>(count), 0};
        }
        const int error = errno;
        if (error == EINTR || (would_block(error) && wait_until_ready(fd_, POLLIN))) {
            continue;
        }
        return {0, error == EPIPE ? 0 : error};
    }
}

WriteResult FdOutput::write(const char* data, std::size_t size) {
    const std::size_t request = size < SSIZE_MAX ? size : SSIZE_MAX;
    for (;;) {
        const ssize_t count = ::write(fd_, data, request);
        if (count >= 0) {
            return {static_cast<std::size_t>(count), 0};
        }
        const int error = errno;
        if (error == EINTR || (would_block(error) && wait_until_ready(fd_, POLLOUT))) {
            continue;
        }
        return {0, error};
    }
}

void prepare_standard_handles() { std::signal(SIGPIPE, SIG_IGN); }

#endif

}  // namespace costcore
