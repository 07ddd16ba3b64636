// Byte streams for the two programs: a run reads from an Input and writes to Outputs, so that
// tests and fuzzers can drive whole runs in memory while the programs use file descriptors.
#pragma once

#include <cstddef>
#include <string_view>

namespace costcore {

// What one read returned: `count` bytes, or the end of the input (count 0, error 0), or a failure
// (count 0 and the platform's error number).
struct ReadResult {
    std::size_t count = 0;
    int error = 0;
};

class Input {
public:
    // Reads at most `capacity` bytes into `buffer`; blocks until at least one byte, the end or an
    // error.
    virtual ReadResult read(char* buffer, std::size_t capacity) = 0;

protected:
    ~Input() = default;
};

// What one write passed on: `count` bytes, and the platform's error number when it stopped short.
struct WriteResult {
    std::size_t count = 0;
    int error = 0;
};

class Output {
public:
    // Passes on a prefix of `data` (possibly all of it), or fails with an error number.
    virtual WriteResult write(const char* data, std::size_t size) = 0;

protected:
    ~Output() = default;
};

// Writes all of `data`, retrying short writes. Returns 0, or the error number of the write that
// failed (EIO when a write passed on nothing without saying why).
int write_all(Output& output, std::string_view data);

// A file descriptor as an Input: retries interrupted reads, waits on a non-blocking descriptor,
// and takes a broken pipe for the end of the input.
class FdInput final : public Input {
public:
    explicit FdInput(int fd) : fd_(fd) {}
    ReadResult read(char* buffer, std::size_t capacity) override;

private:
    int fd_;
};

// A file descriptor as an Output: retries interrupted writes and waits on a non-blocking one.
class FdOutput final : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    WriteResult write(const char* data, std::size_t size) override;

private:
    int fd_;
};

// Puts the standard handles in the state the programs need: on Windows, binary mode, so that the
// C runtime neither turns CR LF into LF nor stops at a 0x1A byte; SIGPIPE ignored elsewhere, so a
// closed standard output is a failed write and not death by a signal.
void prepare_standard_handles();

}  // namespace costcore
