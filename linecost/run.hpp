// One whole run of linecost over given streams, so that tests and fuzzers need no process.
#pragma once

#include <cstddef>

#include "costcore/byte_io.hpp"
#include "exit_codes.hpp"

namespace linecost {

// The fixed table holds rows 0 to max_symbols.
inline constexpr std::size_t max_symbols = 100'000;

// Reads one instance from `input` and writes the answer line to `output`. Every read and write is
// checked, and the first failure stops the run: its code is returned, the report goes to
// `errors`, and nothing more is written to `output`.
int run(costcore::Input& input, costcore::Output& output, costcore::Output& errors);

}  // namespace linecost
