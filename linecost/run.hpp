// One whole run of linecost over given streams, so that tests and fuzzers need no process.
#pragma once

#include <cstddef>

#include "costcore/byte_io.hpp"
#include "costcore/command_line.hpp"
#include "exit_codes.hpp"

namespace linecost {

// The fixed table holds rows 0 to max_symbols.
inline constexpr std::size_t max_symbols = 100'000;

// Reads one instance from `input` and writes the answer line to `output`. Every read and write is
// checked, and the first failure stops the run: its code is returned, the report goes to
// `errors`, and nothing more is written to `output`.
int run(costcore::Input& input, costcore::Output& output, costcore::Output& errors);

// The whole program: without arguments the run above; with --help or --version their text on
// `output`, checked like the answer line; with any other argument the report of it on `errors`
// and the code `usage`, reading nothing.
int run_program(const costcore::CommandLine& command, costcore::Input& input, costcore::Output& output,
                costcore::Output& errors);

}  // namespace linecost
