#include "common/byte_io.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>
#endif

namespace common {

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

// What one read or write passed on, from what the call returned: a negative count is a failure,
// whose error number is in errno.
IoResult io_result(std::int64_t count) noexcept {
    if (count < 0) {
        return {0, errno};
    }
    return {static_cast<std::size_t>(count), 0};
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

bool BufferedInput::read_more() {
    if (ended_) {
        return false;
    }
    const IoResult result = read_some(input_, reinterpret_cast<char*>(buffer_.data()), buffer_.size());
    position_ = 0;
    end_ = result.count;
    ended_ = result.count == 0;
    read_error_ = result.error;
    return !ended_;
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

namespace {

// The most one call of the C runtime passes on.
unsigned int request_size(std::size_t size) noexcept {
    return static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
}

}  // namespace

IoResult FdInput::read(char* buffer, std::size_t capacity) {
    return io_result(::_read(fd_, buffer, request_size(capacity)));
}

// The C runtime's descriptors always block; should one still answer EAGAIN, there is no way to
// wait for it, and the read or write fails with that error.
int FdInput::wait_until_readable() { return EAGAIN; }

IoResult FdOutput::write(const char* data, std::size_t size) {
    return io_result(::_write(fd_, data, request_size(size)));
}

int FdOutput::wait_until_writable() { return EAGAIN; }

StandardStreams prepare_standard_streams() {
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    return {};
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

// The most one read(2) or write(2) may be asked for.
std::size_t request_size(std::size_t size) noexcept { return size < SSIZE_MAX ? size : SSIZE_MAX; }

}  // namespace

IoResult FdInput::read(char* buffer, std::size_t capacity) {
    return io_result(::read(fd_, buffer, request_size(capacity)));
}

int FdInput::wait_until_readable() { return wait_once(fd_, Readiness::readable); }

IoResult FdOutput::write(const char* data, std::size_t size) {
    return io_result(::write(fd_, data, request_size(size)));
}

int FdOutput::wait_until_writable() { return wait_once(fd_, Readiness::writable); }

StandardStreams prepare_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return {};
}

#endif

}  // namespace common
