/*
 * Runs the program over the prepared standard streams and exits with its status: 0, 1 or 2.
 */
#include "common/byte_io.hpp"
#include "common/command_line.hpp"
#include "streamcost/run.hpp"

int main(int argc, char** argv) {
    common::StandardStreams io = common::prepare_standard_streams();
    const common::CommandLine command = common::read_command_line(argc, argv);
    return static_cast<int>(streamcost::run_program(command, io.input, io.output, io.errors));
}
