// The statuses a streamcost run ends with.
#pragma once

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

}  // namespace streamcost
