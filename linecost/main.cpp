/*
 * Wraps descriptors 0, 1 and 2 as input, output and errors for one run, whose status becomes the
 * process exit code.
 */
#include "common/byte_io.hpp"
#include "common/command_line.hpp"
#include "linecost/run.hpp"

int main(int argc, char** argv) {
    common::prepare_standard_handles();
    const common::CommandLine command = common::read_command_line(argc, argv);
    common::FdInput input(0);
    common::FdOutput output(1);
    common::FdOutput errors(2);
    return static_cast<int>(linecost::run_program(command, input, output, errors));  // call: run_program
}
