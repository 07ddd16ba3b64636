// Each program's solve_instance as a SolveInstance, for run_on, and its run_program as a
// RunProgram, for run_command. Header only: a test that includes it links the programs whose
// functions it calls.
#pragma once

#include "costcore/byte_io.hpp"
#include "costcore/command_line.hpp"
#include "linecost/run.hpp"
#include "streamcost/run.hpp"

namespace testing_support {

inline int solve_with_streamcost(costcore::Input& input, costcore::Output& output, costcore::Output& errors) {
    return static_cast<int>(streamcost::solve_instance(input, output, errors));
}

inline int solve_with_linecost(costcore::Input& input, costcore::Output& output, costcore::Output& errors) {
    return static_cast<int>(linecost::solve_instance(input, output, errors));
}

inline int run_streamcost_program(const costcore::CommandLine& command, costcore::Input& input,
                                  costcore::Output& output, costcore::Output& errors) {
    return static_cast<int>(streamcost::run_program(command, input, output, errors));
}

inline int run_linecost_program(const costcore::CommandLine& command, costcore::Input& input,
                                costcore::Output& output, costcore::Output& errors) {
    return static_cast<int>(linecost::run_program(command, input, output, errors));
}

}  // namespace testing_support
