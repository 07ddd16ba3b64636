// Each program's solve_instance as a SolveInstance, for run_on, and its run_program as a
// RunProgram, for run_command. Header only: a test that includes it links the programs whose
// functions it calls.
#pragma once

#include "common/byte_io.hpp"
#include "common/command_line.hpp"
#include "linecost/run.hpp"
#include "streamcost/run.hpp"

namespace testing_support {

// Through a read buffer of the size the program asks for first, lent to every run in turn.
inline int solve_with_streamcost(common::Input& input, common::Output& output, common::Output& errors) {
    static unsigned char read_buffer[streamcost::largest_read_buffer];
    return static_cast<int>(streamcost::solve_instance(input, output, errors, read_buffer));
}

inline int solve_with_linecost(common::Input& input, common::Output& output, common::Output& errors) {
    return static_cast<int>(linecost::solve_instance(input, output, errors));
}

inline int run_streamcost_program(const common::CommandLine& command, common::Input& input, common::Output& output,
                                  common::Output& errors) {
    return static_cast<int>(streamcost::run_program(command, input, output, errors));
}

inline int run_linecost_program(const common::CommandLine& command, common::Input& input, common::Output& output,
                                common::Output& errors) {
    return static_cast<int>(linecost::run_program(command, input, output, errors));
}

}  // namespace testing_support
