// streamcost with the variant of advance_rows named by its one argument in place of the one chosen
// for this processor: how bench/run.sh times the portable loop in the whole program. The run is
// streamcost's own; only the choice of the loop is made here, since the programs cannot make it.
//
//     streamcost_variant VARIANT < INSTANCE
#include <cstdio>

#include "advance_rows.hpp"
#include "common/byte_io.hpp"
#include "streamcost/run.hpp"

namespace {

bool choose_variant(int argc, char** argv) {
    if (argc == 2 && costcore::use_advance_rows_variant(argv[1])) {
        return true;
    }
    std::fputs("usage: streamcost_variant VARIANT, one of:", stderr);
    for (const costcore::AdvanceRowsVariant& variant : costcore::advance_rows_variants()) {
        if (variant.runs_here) {
            std::fprintf(stderr, " %.*s", static_cast<int>(variant.name.size()), variant.name.data());
        }
    }
    std::fputs("\n", stderr);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!choose_variant(argc, argv)) {
        return 2;
    }
    common::StandardStreams io = common::prepare_standard_streams();
    return static_cast<int>(streamcost::run_program(common::CommandLine{}, io.input, io.output, io.errors));
}
