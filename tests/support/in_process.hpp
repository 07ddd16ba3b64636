// What the in-process tests of both programs share: one whole run over memory streams, the shapes
// those streams may take, and command lines as main reads them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/answer_line.hpp"
#include "common/byte_io.hpp"
#include "common/command_line.hpp"
#include "lines.hpp"
#include "memory_streams.hpp"

namespace testing_support {

// A program's solve_instance, its status as a number.
using SolveInstance = int(common::Input& input, common::Output& output, common::Output& errors);

struct Outcome {
    int status;
    std::string out;
    std::string err;
    bool kept_protocol;  // every stream was called as a descriptor allows (memory_streams.hpp)
};

// `solve` over `input` and the two outputs, and what came of it.
Outcome run_on(SolveInstance* solve, MemoryInput& input, MemoryOutput output = MemoryOutput(),
               MemoryOutput errors = MemoryOutput());

// `text` and the line end of the programs built with these tests.

// How many times `solve` reads the end of `text`, served a byte a read. On a terminal each read of
// the end waits for another end, so a run reads it once, wherever it comes, or never.
std::size_t ends_read(SolveInstance* solve, std::string text);

// Ways the streams of an in-memory run may serve it that must not change how it ends: whole or
// byte-sized pieces, and every call first answered EINTR and then EAGAIN (its wait first EINTR),
// as an interrupted, non-blocking descriptor would answer it.
struct StreamShape {
    std::string_view name;
    std::size_t piece;  // the most a read or write passes on
    bool stutter;

    MemoryInput input(std::string data) const;
    MemoryOutput output() const;
};

inline constexpr StreamShape stream_shapes[] = {
    {"whole", never, false},
    {"bytes", 1, false},
    {"bytes, each call interrupted, then not ready", 1, true},
};

// `solve` over `text` once in each of stream_shapes; `check` is given each outcome and a label
// that names the input and the shape.
template <typename Check>
void run_in_every_shape(SolveInstance* solve, const std::string& text, Check&& check) {
    for (const StreamShape& shape : stream_shapes) {
        MemoryInput input = shape.input(text);
        check(run_on(solve, input, shape.output(), shape.output()),
              "input=\"" + text + "\" streams: " + std::string(shape.name));
    }
}

// What main reads from `program` run with `arguments` (string literals: the result points
// into them).
common::CommandLine command_line(const char* program, const std::vector<const char*>& arguments);

// A program's run_program, its status as a number.
using RunProgram = int(const common::CommandLine& command, common::Input& input, common::Output& output,
                       common::Output& errors);

struct CommandOutcome {
    std::string label;  // the arguments and the output's capacity, to name a row of a table
    int status;
    std::string out;
    std::string err;
    bool read_input;  // whether any of the input was read
};

// `program` run as main runs it with `arguments`, over `input`, with a standard output that takes
// at most `out_capacity` bytes.
CommandOutcome run_command(RunProgram* run, const char* program, const std::vector<const char*>& arguments,
                           std::string input, std::size_t out_capacity);

}  // namespace testing_support
