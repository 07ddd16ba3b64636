// What the fuzz targets share: how a fuzz input is split into the program's input and the behaviour
// of its streams, the streams themselves, and the checks every run must pass.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "costcore/byte_io.hpp"
#include "costcore/memory_io.hpp"

namespace fuzz_support {

// How the streams of one run behave. The default is the plain run: whole reads, outputs that take
// everything.
struct StreamPlan {
    std::size_t max_read = costcore::never;
    std::size_t fail_at = costcore::never;
    int read_error = 0;
    std::size_t out_capacity = costcore::never;
    std::size_t out_max_write = costcore::never;
    int out_error = ENOSPC;
    std::size_t err_capacity = costcore::never;
    std::size_t err_max_write = costcore::never;
    // EINTR and EAGAIN before the calls of each stream: they must change nothing.
    costcore::Stutter read_stutter;
    costcore::Stutter out_stutter;
    costcore::Stutter err_stutter;

    bool plain() const noexcept;
    bool read_can_fail() const noexcept { return fail_at != costcore::never; }
    bool out_limited() const noexcept { return out_capacity != costcore::never; }
    bool err_limited() const noexcept { return err_capacity != costcore::never; }
};

// One fuzz input taken apart. The last byte says how the streams behave (with more bytes before it
// when its top bit is set: first two bytes of stutter, then the faults the flags pick), and
// everything before those bytes is the program's input, so that a seed of plain text stays a
// plain run of that text but its last byte.
struct FuzzCase {
    std::string input;
    StreamPlan plan;
};
FuzzCase split_fuzz_case(const std::uint8_t* data, std::size_t size);

// A MemoryInput that remembers whether it ever handed out a failed read (EINTR and EAGAIN from
// the stutter are not failures).
class WatchedInput final : public costcore::Input {
public:
    WatchedInput(std::string data, const StreamPlan& plan);
    costcore::ReadResult read(char* buffer, std::size_t capacity) override;
    int wait_until_readable() override;
    bool failure_served() const noexcept { return failure_served_; }
    const costcore::StutterState& stutter() const noexcept { return input_.stutter(); }

private:
    costcore::MemoryInput input_;
    bool failure_served_ = false;
};

costcore::MemoryOutput make_output(const StreamPlan& plan);
costcore::MemoryOutput make_errors(const StreamPlan& plan);

// True when the run called a stream again after EAGAIN without waiting for it, or waited for
// one that had not answered EAGAIN.
bool waited_wrongly(const WatchedInput& input, const costcore::MemoryOutput& output,
                    const costcore::MemoryOutput& errors);

// What a write that fails with this error number reports: write_all turns a write that passed on
// nothing without saying why into EIO.
int reported_write_error(int error) noexcept;

// Stops the fuzzer with a message: a broken promise is a finding.
[[noreturn]] void violation(std::string_view what, std::string_view detail = {});

// `detail` makes the message's detail; it is called only when the promise is broken, so that a
// passing run pays nothing for it.
template <typename Detail>
void require(bool holds, std::string_view what, Detail&& detail) {
    if (!holds) {
        violation(what, detail());
    }
}

// True when `text` is one answer line: an optional '-', decimal digits without a leading zero
// (a lone "0", never "-0"), a value in the signed 64-bit range, then the platform's line end.
bool is_answer_line(std::string_view text);

// Bytes with everything outside printable ASCII as \xHH, for a violation message.
std::string printable(std::string_view bytes);

}  // namespace fuzz_support
