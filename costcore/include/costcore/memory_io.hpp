// In-memory byte streams for tests and fuzzers, with failures that can be set up in advance.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "costcore/byte_io.hpp"

namespace costcore {

inline constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

// How a stream answers before it serves a call, as an interrupted or a non-blocking descriptor
// would: first EINTR, when `interrupt`; then EAGAIN, when `would_block`, after which the call is
// served once the caller has waited (and that wait is itself first cut short by EINTR, when
// `interrupt_wait`).
struct Stutter {
    bool interrupt = false;
    bool would_block = false;
    bool interrupt_wait = false;

    bool any() const noexcept { return interrupt || would_block || interrupt_wait; }
};

// Plays a Stutter out call by call, and counts how the caller dealt with it.
class StutterState {
public:
    explicit StutterState(Stutter stutter = {}) : stutter_(stutter) {}

    // The error the call fails with first, or 0 when it is to be served now.
    int before_call() noexcept {
        if (stutter_.interrupt && !interrupted_) {
            interrupted_ = true;
            return EINTR;
        }
        if (stutter_.would_block && !blocked_) {
            blocked_ = true;
            ++blocks_;
            return EAGAIN;
        }
        if (blocked_ && !waited_) {
            // Served all the same, so that a run that spins instead of waiting still ends.
            ++unwaited_calls_;
        }
        interrupted_ = blocked_ = waited_ = wait_interrupted_ = false;
        return 0;
    }

    int wait() noexcept {
        if (stutter_.interrupt_wait && !wait_interrupted_) {
            wait_interrupted_ = true;
            return EINTR;
        }
        waited_ = true;
        ++waits_;
        return 0;
    }

    // True when the caller waited once after each EAGAIN, and only then: it neither spun on a
    // stream that was not ready nor waited on one that was.
    bool waited_for_each_block() const noexcept { return unwaited_calls_ == 0 && waits_ == blocks_; }

private:
    Stutter stutter_;
    bool interrupted_ = false;
    bool blocked_ = false;
    bool waited_ = false;
    bool wait_interrupted_ = false;
    std::size_t blocks_ = 0;
    std::size_t waits_ = 0;
    std::size_t unwaited_calls_ = 0;
};

// Serves a copy of `data` in reads of at most `max_read` bytes. Once `fail_at` bytes have been served,
// every further read fails with `error` instead.
class MemoryInput final : public Input {
public:
    explicit MemoryInput(std::string data, std::size_t max_read = never,
                         std::size_t fail_at = never, int error = EIO, Stutter stutter = {})
        : data_(std::move(data)), max_read_(std::max<std::size_t>(max_read, 1)), fail_at_(fail_at),
          error_(error), stutter_(stutter) {}

    ReadResult read(char* buffer, std::size_t capacity) override {
        if (const int error = stutter_.before_call(); error != 0) {
            return {0, error};
        }
        ++read_calls_;
        if (position_ >= fail_at_) {
            return {0, error_};
        }
        std::size_t count = std::min({capacity, max_read_, data_.size() - position_});
        count = std::min(count, fail_at_ - position_);
        if (count != 0) {
            std::memcpy(buffer, data_.data() + position_, count);
        }
        position_ += count;
        return {count, 0};
    }

    int wait_until_readable() override { return stutter_.wait(); }

    std::size_t consumed() const noexcept { return position_; }
    // The reads served, not counting the ones the stutter answered.
    std::size_t read_calls() const noexcept { return read_calls_; }
    const StutterState& stutter() const noexcept { return stutter_; }

private:
    std::string data_;
    std::size_t max_read_;
    std::size_t fail_at_;
    int error_;
    StutterState stutter_;
    std::size_t position_ = 0;
    std::size_t read_calls_ = 0;
};

// Collects what is written, in writes of at most `max_write` bytes. After `capacity` bytes every
// write fails with `error`, as a full device would.
class MemoryOutput final : public Output {
public:
    explicit MemoryOutput(std::size_t capacity = never, std::size_t max_write = never,
                          int error = ENOSPC, Stutter stutter = {})
        : capacity_(capacity), max_write_(std::max<std::size_t>(max_write, 1)), error_(error),
          stutter_(stutter) {}

    WriteResult write(const char* data, std::size_t size) override {
        if (const int error = stutter_.before_call(); error != 0) {
            return {0, error};
        }
        if (text.size() >= capacity_) {
            return {0, error_};
        }
        const std::size_t count = std::min({size, max_write_, capacity_ - text.size()});
        text.append(data, count);
        return {count, 0};
    }

    int wait_until_writable() override { return stutter_.wait(); }

    const StutterState& stutter() const noexcept { return stutter_; }

    std::string text;

private:
    std::size_t capacity_;
    std::size_t max_write_;
    int error_;
    StutterState stutter_;
};

}  // namespace costcore
