// What the in-process tests of both programs share: the shapes their streams may take, and
// command lines as main reads them.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "costcore/command_line.hpp"
#include "costcore/memory_io.hpp"

namespace testing_support {

// Ways the streams of an in-memory run may serve it that must not change how it ends: whole or
// byte-sized pieces, and calls first answered with EINTR or EAGAIN, as an interrupted or a
// non-blocking descriptor would answer them.
struct StreamShape {
    std::string_view name;
    std::size_t piece;  // the most a read or write passes on
    costcore::Stutter stutter;

    costcore::MemoryInput input(std::string data) const {
        return costcore::MemoryInput(std::move(data), piece, costcore::never, EIO, stutter);
    }
    costcore::MemoryOutput output() const { return costcore::MemoryOutput(costcore::never, piece, ENOSPC, stutter); }
};

inline constexpr StreamShape stream_shapes[] = {
    {"whole", costcore::never, {}},
    {"bytes", 1, {}},
    {"bytes, each call interrupted", 1, {.interrupt = true}},
    {"bytes, each call not ready", 1, {.would_block = true}},
    {"bytes, not ready, the wait interrupted", 1, {.would_block = true, .interrupt_wait = true}},
    {"whole, every kind of stutter", costcore::never, {true, true, true}},
};

// What main reads from `program` run with `arguments` (string literals: the result points
// into them).
inline costcore::CommandLine command_line(const char* program, const std::vector<const char*>& arguments) {
    std::vector<const char*> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return costcore::read_command_line(static_cast<int>(argv.size()), argv.data());
}

}  // namespace testing_support
