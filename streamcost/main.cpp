/*
 * Runs streamcost on descriptors 0, 1 and 2, taking no command-line arguments.
 */
#include "costcore/byte_io.hpp"
#include "streamcost/run.hpp"

int main() {
    costcore::prepare_standard_handles();
    costcore::FdInput input(0);
    costcore::FdOutput output(1);
    costcore::FdOutput errors(2);
    return static_cast<int>(streamcost::run(input, output, errors));
}
