// linecost over any bytes: every run ends with one of the documented statuses and its report, and
// the way the streams behave (short reads, a failed read, a full or slow output) changes only what
// it must.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/answer_line.hpp"
#include "linecost/exit_status.hpp"
#include "linecost/run.hpp"
#include "program_fuzz.hpp"
#include "report_shape.hpp"
#include "solvers.hpp"

namespace {

using namespace fuzz_support;
using linecost::ExitStatus;

bool is_report(std::string_view err, int status) {
    return testing_support::is_runtime_error_report(err, status, common::line_end);
}

// A report that a full error stream may have cut: whole when there was room for it.
bool is_report_within(const std::string& err, int status, const StreamPlan& plan) {
    const std::string heading = "Runtime error " + std::to_string(status) + " at $";
    return is_whole_or_cut(err, plan, heading, is_report(err, status));
}

// The statuses a failed run of each kind may end with. Where a number should begin, with nothing
// skipped, a failed read is a missing number; anywhere else it is the error number's own status.
bool status_fits(FailureKind kind, const StreamPlan& plan, int status) {
    const auto is = [status](ExitStatus expected) { return status == static_cast<int>(expected); };
    switch (kind) {
    case FailureKind::bad_input:
        return is(ExitStatus::invalid_number) || is(ExitStatus::range_error);
    case FailureKind::failed_read:
        return is(ExitStatus::invalid_number) || is(linecost::read_failure_status(plan.input.error));
    case FailureKind::failed_write:
        return is(ExitStatus::write_error);
    }
    return false;
}

std::string_view failure_problem(FailureKind kind, const StreamPlan& plan, const Outcome& outcome) {
    if (!status_fits(kind, plan, outcome.status)) return "a failed run ended with a status it may not";
    if (!is_report_within(outcome.err, outcome.status, plan)) return "a failed run without its runtime error report";
    return {};
}

constexpr ProgramUnderFuzz linecost_under_fuzz = {&testing_support::solve_with_linecost, &failure_problem};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_program(linecost_under_fuzz, data, size);
}
