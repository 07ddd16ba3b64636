#include "costcore/byte_io.hpp"
#include "costcore/command_line.hpp"
#include "linecost/run.hpp"

int main(int argc, char** argv) {
    costcore::prepare_standard_handles();
    const costcore::CommandLine command = costcore::read_command_line(argc, argv);
    costcore::FdInput input(0);
    costcore::FdOutput output(1);
    costcore::FdOutput errors(2);
    return static_cast<int>(linecost::run_program(command, input, output, errors));
}
