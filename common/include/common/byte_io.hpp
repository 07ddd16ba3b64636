// Byte streams for the two programs: a run reads from an Input and writes to Outputs, so that
// tests and fuzzers can drive whole runs in memory while the programs use file descriptors.
//
// A stream makes one attempt per call and passes on what a descriptor may answer: besides
// bytes, the end and real failures, EINTR (a signal came first) and EAGAIN or EWOULDBLOCK (a
// non-blocking descriptor has nothing to give or no room yet). read_some() and write_all() turn
// those into retries, so the retrying is the same for every stream and tests can drive it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace common {

// What one read or write passed on: `count` bytes, and the platform's error number when it stopped
// short. A read of count 0 and error 0 is the end of the input.
struct IoResult {
    std::size_t count = 0;
    int error = 0;
};

class Input {
public:
    // One attempt to read at most `capacity` bytes into `buffer`.
    virtual IoResult read(char* buffer, std::size_t capacity) = 0;
    // Blocks until a read would find bytes or the end. Returns 0, or the error number of the
    // wait (EINTR: wait again).
    virtual int wait_until_readable() = 0;

protected:
    ~Input() = default;
};

class Output {
public:
    // One attempt to pass on a prefix of `data` (possibly all of it).
    virtual IoResult write(const char* data, std::size_t size) = 0;
    // Blocks until a write would take bytes. Returns 0, or the error number of the wait (EINTR:
    // wait again).
    virtual int wait_until_writable() = 0;

protected:
    ~Output() = default;
};

// True for the errors of a non-blocking descriptor that is not ready.
bool would_block(int error) noexcept;

// Reads at least one byte, the end or a failure: retries interrupted reads and waits for a
// stream that is not ready. The failure is the read's error, or the wait's. A read that fails
// with EPIPE (a broken pipe, on some systems) is the end of the input.
IoResult read_some(Input& input, char* buffer, std::size_t capacity);

// Writes all of `data`, retrying short and interrupted writes and waiting for a stream that is
// not ready. Returns 0, or the error number of the write (or wait) that failed (EIO when a write
// passed on nothing without saying why).
int write_all(Output& output, std::string_view data);

// Where every read buffer of the programs starts: on a page boundary. On some cores read(2) into
// a buffer a few bytes past a page boundary costs the kernel much more than into an aligned one,
// and a heap block starts 16 bytes in (bench/read_offset measures it; docs/benchmarks.md).
inline constexpr std::size_t read_buffer_alignment = 4096;

// An Input read through a buffer the caller owns, for a reader that looks at the bytes read and
// not yet taken, [next(), end()), and takes them as it goes. The end of the input, or a failed
// read, is read once: after it the input is not asked again, for what a terminal gives after its
// end of input belongs to no instance.
class BufferedInput {
public:
    BufferedInput(Input& input, std::span<unsigned char> buffer) noexcept : input_(input), buffer_(buffer) {}

    // True when a byte is there to look at, reading more first when every byte read is taken;
    // false at the end of the input and after a failed read.
    bool fill() { return position_ < end_ || read_more(); }

    const unsigned char* next() const noexcept { return buffer_.data() + position_; }
    const unsigned char* end() const noexcept { return buffer_.data() + end_; }
    // The next byte; only after fill() said there is one.
    unsigned char peek() const noexcept { return buffer_[position_]; }

    // Takes the next byte, or every byte before `stop`, which lies in [next(), end()].
    void take() noexcept { ++position_; }
    void take_until(const unsigned char* stop) noexcept { position_ = static_cast<std::size_t>(stop - buffer_.data()); }

    // The error number of the read that failed, or 0.
    int read_error() const noexcept { return read_error_; }

private:
    bool read_more();

    Input& input_;
    std::span<unsigned char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    int read_error_ = 0;
};

// A file descriptor as an Input.
class FdInput final : public Input {
public:
    explicit FdInput(int fd) : fd_(fd) {}
    IoResult read(char* buffer, std::size_t capacity) override;
    int wait_until_readable() override;

private:
    int fd_;
};

// A file descriptor as an Output.
class FdOutput final : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    IoResult write(const char* data, std::size_t size) override;
    int wait_until_writable() override;

private:
    int fd_;
};

// A program's standard input, output and error as the streams its run reads and writes.
struct StandardStreams {
    FdInput input{0};
    FdOutput output{1};
    FdOutput errors{2};
};

// The standard streams, with the handles first put in the state the programs need: on Windows,
// binary mode, so that the C runtime neither turns CR LF into LF nor stops at a 0x1A byte.
// Elsewhere SIGPIPE and SIGXFSZ are ignored, so that a closed standard output, or one that is a
// file at the size limit, is a write that fails (EPIPE, EFBIG) and not death by a signal.
StandardStreams prepare_standard_streams();

}  // namespace common
