/*
 * Serves reads from a string and gathers writes into one, with planned limits and failures. Each
 * read or write first asks its CallProtocol, and a nonzero answer is returned before any byte
 * moves; the waits go through the same state machine, which records calls made out of turn.
 */
#include "memory_streams.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace testing_support {

int CallProtocol::breach() noexcept {
    // The state stays as it was, so a caller that skipped a wait can still make it, but the mark
    // is never cleared.
    broken_ = true;
    return EPROTO;
}

// With a stutter, one served call takes EINTR, EAGAIN, a wait answered EINTR, a wait answered 0,
// then the call itself.
int CallProtocol::before_call() noexcept {
    switch (state_) {
    case State::not_ready:
    case State::wait_interrupted:
    case State::finished:
        return breach();
    case State::fresh:
        if (stutter_) {
            state_ = State::interrupted;
            return EINTR;
        }
        return 0;
    case State::interrupted:
        state_ = State::not_ready;
        return EAGAIN;
    case State::waited:
        state_ = State::fresh;
        return 0;
    }
    return 0;
}

int CallProtocol::wait(int error) noexcept {
    if (state_ != State::not_ready && state_ != State::wait_interrupted) {
        return breach();
    }
    if (stutter_ && state_ == State::not_ready) {
        state_ = State::wait_interrupted;
        return EINTR;
    }
    if (error != 0) {
        state_ = State::finished;
        return error;
    }
    state_ = State::waited;
    return 0;
}

// The stutter is read from plan_, not from the moved-from parameter, which relies on plan_ being
// declared before protocol_.
MemoryInput::MemoryInput(std::string data, InputPlan plan)
    : data_(std::move(data)), plan_(std::move(plan)), protocol_(plan_.stutter) {}

common::IoResult MemoryInput::read(char* buffer, std::size_t capacity) {
    if (const int error = protocol_.before_call(); error != 0) {
        return {0, error};
    }
    // Tested before the end of the data: with fail_at equal to the data's size, the failure takes
    // the place of the end.
    if (position_ >= plan_.fail_at) {
        failure_served_ = true;
        if (common::would_block(plan_.error)) {
            protocol_.not_ready();
        }
        return {0, plan_.error};
    }
    std::size_t count = std::min({capacity, data_.size() - position_, plan_.fail_at - position_});
    if (!plan_.reads.empty()) {
        // At least 1, since a planned 0 would look like the end. Reads {3, 1} over 5 bytes serve
        // 3, 1, 1, then 0.
        count = std::min(count, std::max<std::size_t>(plan_.reads[reads_served_ % plan_.reads.size()], 1));
        ++reads_served_;
    }
    if (count != 0) {
        std::memcpy(buffer, data_.data() + position_, count);
    } else {
        ++ends_served_;
    }
    position_ += count;
    return {count, 0};
}

int MemoryInput::wait_until_readable() { return protocol_.wait(plan_.wait_error); }

MemoryOutput::MemoryOutput(OutputPlan plan) : plan_(plan), protocol_(plan.stutter) {
    // A limit of 0 would make writes pass on nothing without an error.
    plan_.max_write = std::max<std::size_t>(plan_.max_write, 1);
}

common::IoResult MemoryOutput::write(const char* data, std::size_t size) {
    if (const int error = protocol_.before_call(); error != 0) {
        return {0, error};
    }
    if (text.size() >= plan_.capacity) {
        if (plan_.error == 0) {
            protocol_.finish();
        }
        return {0, plan_.error};
    }
    const std::size_t count = std::min({size, plan_.max_write, plan_.capacity - text.size()});
    text.append(data, count);
    return {count, 0};
}

int MemoryOutput::wait_until_writable() { return protocol_.wait(plan_.wait_error); }

}  // namespace testing_support
