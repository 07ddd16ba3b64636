// One whole run of linecost over given streams, so that tests and fuzzers need no process.
#pragma once

#include <cstddef>
#include <span>

#include "common/byte_io.hpp"
#include "common/command_line.hpp"
#include "exit_status.hpp"

namespace linecost {

// The fixed table holds rows 0 to max_symbols.
inline constexpr std::size_t max_symbols = 100'000;

// The input is read through a buffer of this size: a line longer than it is scanned over several
// reads.
inline constexpr std::size_t input_buffer_size = std::size_t{256} << 10;

// That buffer, in the run's fixed workspace, starting on a page boundary.
std::span<const unsigned char, input_buffer_size> input_buffer() noexcept;

// Reads one instance from `input` and writes its answer line to `output`. Every read and write is
// checked, and the first failure stops the run: its status is returned, the report goes to
// `errors`, and nothing more is written to `output`.
ExitStatus solve_instance(common::Input& input, common::Output& output, common::Output& errors);

// The whole program given its command line: without arguments solve_instance; with --help or
// --version their text on `output`, checked like the answer line; with any other argument the
// report of it on `errors` and ExitStatus::usage, reading nothing.
ExitStatus run_program(const common::CommandLine& command, common::Input& input, common::Output& output,
                       common::Output& errors);

}  // namespace linecost
