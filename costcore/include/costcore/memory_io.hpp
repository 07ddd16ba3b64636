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

// Serves a copy of `data` in reads of at most `max_read` bytes. Once `fail_at` bytes have been served,
// every further read fails with `error` instead.
class MemoryInput final : public Input {
public:
    explicit MemoryInput(std::string data, std::size_t max_read = never,
                         std::size_t fail_at = never, int error = EIO)
        : data_(std::move(data)), max_read_(std::max<std::size_t>(max_read, 1)), fail_at_(fail_at),
          error_(error) {}

    ReadResult read(char* buffer, std::size_t capacity) override {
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

    std::size_t consumed() const noexcept { return position_; }
    std::size_t read_calls() const noexcept { return read_calls_; }

private:
    std::string data_;
    std::size_t max_read_;
    std::size_t fail_at_;
    int error_;
    std::size_t position_ = 0;
    std::size_t read_calls_ = 0;
};

// Collects what is written, in writes of at most `max_write` bytes. After `capacity` bytes every
// write fails with `error`, as a full device would.
class MemoryOutput final : public Output {
public:
    explicit MemoryOutput(std::size_t capacity = never, std::size_t max_write = never,
                          int error = ENOSPC)
        : capacity_(capacity), max_write_(std::max<std::size_t>(max_write, 1)), error_(error) {}

    WriteResult write(const char* data, std::size_t size) override {
        if (text.size() >= capacity_) {
            return {0, error_};
        }
        const std::size_t count = std::min({size, max_write_, capacity_ - text.size()});
        text.append(data, count);
        return {count, 0};
    }

    std::string text;

private:
    std::size_t capacity_;
    std::size_t max_write_;
    int error_;
};

}  // namespace costcore
