// What the fuzz targets share: how a fuzz input is split into the program's input and the behaviour
// of its streams, and the checks every run must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "memory_streams.hpp"

namespace fuzz_support {

// How the streams of one run behave. The default is the plain run: whole reads, outputs that take
// everything.
struct StreamPlan {
    testing_support::InputPlan input;
    testing_support::OutputPlan output;
    testing_support::OutputPlan errors;

    bool plain() const noexcept;
    bool read_can_fail() const noexcept { return input.fail_at != testing_support::never; }
    bool out_limited() const noexcept { return output.capacity != testing_support::never; }
    bool err_limited() const noexcept { return errors.capacity != testing_support::never; }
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

// A read buffer of the size streamcost asks for first, lent to every run in turn, so that a run pays
// neither for a fresh allocation nor for its poisoning.
std::span<unsigned char> read_buffer() noexcept;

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
