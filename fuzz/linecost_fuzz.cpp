// linecost over any bytes: every run ends with one of the documented statuses and its report, and
// the way the streams behave (short reads, a failed read, a full or slow output) changes only what
// it must.
#include <cstdint>
#include <string>
#include <string_view>

#include "costcore/answer_line.hpp"
#include "linecost/exit_status.hpp"
#include "linecost/run.hpp"
#include "program_fuzz.hpp"
#include "report_shape.hpp"

namespace {

using namespace fuzz_support;
using linecost::ExitStatus;

int solve(costcore::Input& input, costcore::Output& output, costcore::Output& errors) {
    return static_cast<int>(linecost::solve_instance(input, output, errors));
}

bool is_report(std::string_view err, int status) {
    return testing_support::is_runtime_error_report(err, status, costcore::line_end);
}

// A report that a full error stream may have cut: whole when there was room for it.
bool is_report_within(const std::string& err, int status, const StreamPlan& plan) {
    const std::string heading = "Runtime error " + std::to_string(status) + " at $";
    return is_whole_or_cut(err, plan, heading, is_report(err, status));
}

bool is(int status, ExitStatus expected) { return status == static_cast<int>(expected); }

std::string_view plain_failure_problem(const Outcome& outcome) {
    if (!is(outcome.status, ExitStatus::invalid_number) && !is(outcome.status, ExitStatus::range_error)) {
        return "a plain run ended with a status other than 0, 106 and 201";
    }
    if (!is_report(outcome.err, outcome.status)) return "a failed run without its runtime error report";
    return {};
}

// Where a number should begin, with nothing skipped, a failed read is a missing number; anywhere
// else it is the error number's own status.
std::string_view read_failure_problem(const StreamPlan& plan, const Outcome& outcome) {
    if (!is(outcome.status, ExitStatus::invalid_number) &&
        !is(outcome.status, linecost::read_failure_status(plan.input.error))) {
        return "a failed read ended with another status";
    }
    if (!is_report_within(outcome.err, outcome.status, plan)) return "a failed read without its report";
    return {};
}

std::string_view write_failure_problem(const StreamPlan& plan, const Outcome& outcome) {
    if (!is(outcome.status, ExitStatus::write_error)) return "a failed write did not end with 101";
    if (!is_report_within(outcome.err, outcome.status, plan)) return "a failed write without its report";
    return {};
}

constexpr ProgramUnderFuzz linecost_under_fuzz = {&solve, &plain_failure_problem, &read_failure_problem,
                                                  &write_failure_problem};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_program(linecost_under_fuzz, data, size);
}
