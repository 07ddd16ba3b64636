// One whole run of streamcost over given streams, so that tests and fuzzers need no process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/byte_io.hpp"
#include "common/command_line.hpp"
#include "exit_status.hpp"
#include "read_buffer.hpp"
#include "row_table.hpp"

namespace streamcost {

// Reads one instance from `input` through `read_buffer` (the caller's; at least one byte, and the
// larger it is, the fewer reads a long symbol token takes), writes its answer line to `output`,
// and reports a failure as one "streamcost: ..." line on `errors`. In the order the instance is
// read: the three numbers, the table, the symbols through the table, the answer line. A table
// larger than `memory_bytes` is refused.
ExitStatus solve_instance(common::Input& input, common::Output& output, common::Output& errors,
                          std::span<unsigned char> read_buffer,
                          std::optional<std::uint64_t> memory_bytes = physical_memory());

// The whole program given its command line: without arguments solve_instance, through a read
// buffer from `allocate`; with --help or --version their text on `output`; with any other argument
// the report of it on `errors`, reading nothing.
ExitStatus run_program(const common::CommandLine& command, common::Input& input, common::Output& output,
                       common::Output& errors, Allocate* allocate = &heap_allocate);

}  // namespace streamcost
