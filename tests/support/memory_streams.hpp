// In-memory byte streams for tests and fuzzers, with failures that can be set up in advance.
//
// They hold their caller to what a descriptor allows: after EAGAIN one wait, and only then, before
// the next call; no call after a wait that failed, or after a write that passed on nothing without
// saying why. A call that breaks this is answered with EPROTO, so that the run it belongs to goes
// wrong where a test sees it, and broke_protocol() tells it apart from a failure that was planned.
#pragma once

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "common/byte_io.hpp"

namespace testing_support {

inline constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

// The answers a stream owes its caller between two calls it serves, and whether the caller kept
// to them.
class CallProtocol {
public:
    explicit CallProtocol(bool stutter) : stutter_(stutter) {}

    // 0 when the call is to be served now, else the error it is answered with: EINTR and then
    // EAGAIN first, with a stutter; EPROTO for a call the caller should not have made.
    int before_call() noexcept;
    // The call was answered with EAGAIN by the stream itself: the caller must wait.
    void not_ready() noexcept { state_ = State::not_ready; }
    // The caller must make no further call.
    void finish() noexcept { state_ = State::finished; }
    // A wait: EINTR first, with a stutter; then `error` (0: ready).
    int wait(int error) noexcept;

    bool broken() const noexcept { return broken_; }

private:
    enum class State { fresh, interrupted, not_ready, wait_interrupted, waited, finished };

    int breach() noexcept;

    bool stutter_;
    State state_ = State::fresh;
    bool broken_ = false;
};

struct InputPlan {
    // The most each read serves, in turn, starting again from the first; empty: all there is.
    std::vector<std::size_t> reads{};
    // Once this many bytes have been served, every read fails with `error`.
    std::size_t fail_at = never;
    int error = EIO;
    // What every wait answers (0: ready); with `error` EAGAIN it must not be 0, or the input
    // would never be ready again.
    int wait_error = 0;
    // Every read is first answered EINTR, then EAGAIN, and the wait after it first EINTR, as a
    // non-blocking descriptor that signals interrupt would answer.
    bool stutter = false;
};

// Serves a copy of `data` as `plan` says.
class MemoryInput final : public common::Input {
public:
    explicit MemoryInput(std::string data, InputPlan plan = {});

    common::IoResult read(char* buffer, std::size_t capacity) override;
    int wait_until_readable() override;

    std::size_t consumed() const noexcept { return position_; }
    // The reads answered with the end of the input: a terminal would wait for another end each
    // time, so a run reads the end once.
    std::size_t ends_served() const noexcept { return ends_served_; }
    // True once a read failed as the plan says (EINTR and EAGAIN of the stutter are no failures).
    bool failure_served() const noexcept { return failure_served_; }
    bool broke_protocol() const noexcept { return protocol_.broken(); }

private:
    std::string data_;
    InputPlan plan_;
    CallProtocol protocol_;
    std::size_t position_ = 0;
    std::size_t reads_served_ = 0;
    std::size_t ends_served_ = 0;
    bool failure_served_ = false;
};

struct OutputPlan {
    // Once this many bytes are taken, every write fails with `error`; error 0 stands for a device
    // that takes nothing more and says nothing.
    std::size_t capacity = never;
    int error = ENOSPC;
    // The most one write takes.
    std::size_t max_write = never;
    // What every wait answers (0: ready).
    int wait_error = 0;
    // Every write is first answered EINTR, then EAGAIN, and the wait after it first EINTR.
    bool stutter = false;
};

// Collects what is written, as `plan` says.
class MemoryOutput final : public common::Output {
public:
    explicit MemoryOutput(OutputPlan plan = {});

    common::IoResult write(const char* data, std::size_t size) override;
    int wait_until_writable() override;

    bool broke_protocol() const noexcept { return protocol_.broken(); }

    std::string text;

private:
    OutputPlan plan_;
    CallProtocol protocol_;
};

}  // namespace testing_support
