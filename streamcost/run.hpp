// One whole run of streamcost over given streams, so that tests and fuzzers need no process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "costcore/byte_io.hpp"
#include "costcore/command_line.hpp"
#include "row_table.hpp"

namespace streamcost {

// Every way a run ends.
enum class ExitStatus : int {
    success = 0,  // the answer line was written (or the text --help or --version asked for)
    failure = 1,  // bad input, no memory for the table or the read buffer, or a failed read or
                  // write; one line on the error stream says which, and nothing is on standard
                  // output
    usage = 2,    // an unexpected argument; nothing was read, and the error stream says which
                  // argument and how the program is used
};

// The read buffer is this large when memory allows (a run of symbols that fits in it is read in
// one piece, whatever the input stream serves), and halved when it does not, down to the smallest.
inline constexpr std::size_t largest_read_buffer = std::size_t{1} << 20;
inline constexpr std::size_t smallest_read_buffer = std::size_t{4} << 10;

// Where the buffer the input is read through comes from, and where it goes back. The program takes
// it from the heap; tests can make it fail or small, and fuzzers lend every run the same block.
struct BufferSource {
    void* (*allocate)(std::size_t size) noexcept;  // null when `size` bytes cannot be had
    void (*release)(void* block) noexcept;
};

// malloc and free.
extern const BufferSource heap_buffers;

// Reads one instance from `input`, writes its answer line to `output`, and reports a failure as
// one "streamcost: ..." line on `errors`. A table larger than `memory_bytes` is refused.
ExitStatus solve_instance(costcore::Input& input, costcore::Output& output, costcore::Output& errors,
                          const BufferSource& buffers = heap_buffers,
                          std::optional<std::uint64_t> memory_bytes = physical_memory());

// The whole program given its command line: without arguments solve_instance; with --help or
// --version their text on `output`; with any other argument the report of it on `errors`,
// reading nothing.
ExitStatus run_program(const costcore::CommandLine& command, costcore::Input& input,
                       costcore::Output& output, costcore::Output& errors);

}  // namespace streamcost
