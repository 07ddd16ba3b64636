// One whole run of streamcost over given streams, so that tests and fuzzers need no process.
#pragma once

#include "costcore/byte_io.hpp"

namespace streamcost {

// Every way a run ends.
enum class ExitStatus : int {
    success = 0,  // the answer line was written
    failure = 1,  // bad input, no memory for the table or the read buffer, or a failed read or
                  // write; one line on the error stream says which, and nothing is on standard
                  // output
};

// Reads one instance from `input`, writes the answer line to `output`, and reports a failure as
// one "streamcost: ..." line on `errors`.
ExitStatus run(costcore::Input& input, costcore::Output& output, costcore::Output& errors);

}  // namespace streamcost
