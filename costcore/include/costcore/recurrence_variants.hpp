// Every compiled variant of advance_rows, by name, for the tests and benchmarks that hold them
// against each other. The programs call advance_rows, which runs the last of these that this
// processor can run.
#pragma once

#include <span>
#include <string_view>

#include "costcore/recurrence.hpp"

namespace costcore {

struct AdvanceRowsVariant {
    std::string_view name;  // "portable", "sse4.2", "avx2"
    AdvanceRowsFunction* function;
    bool runs_here;  // whether this processor has the instructions it uses
};

// The portable variant first, then each one that needs more of the processor than those before it.
std::span<const AdvanceRowsVariant> advance_rows_variants() noexcept;

}  // namespace costcore
