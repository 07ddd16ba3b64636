// streamcost over any bytes: every run ends with one of the documented outcomes, and the way the
// streams behave (short reads, a failed read, a full or slow output) changes only what it must.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/answer_line.hpp"
#include "program_fuzz.hpp"
#include "streamcost/run.hpp"

namespace {

using namespace fuzz_support;

constexpr std::string_view line_start = "streamcost: ";

int solve(common::Input& input, common::Output& output, common::Output& errors) {
    return static_cast<int>(streamcost::solve_instance(input, output, errors, read_buffer()));
}

// "streamcost: MESSAGE" and the line end.
std::string failure_line(std::string_view message) {
    return testing_support::line(std::string(line_start) + std::string(message));
}

// "streamcost: ...", one line and nothing else.
bool is_failure_line(std::string_view text) {
    return text.starts_with(line_start) && text.ends_with(common::line_end) &&
           text.find_first_of("\r\n") == text.size() - common::line_end.size();
}

// A failed read stops the run with a read failure, or with the number the bytes before it already
// spoiled; it never looks like the end of the input.
bool reports_read_failure(const StreamPlan& plan, const std::string& err) {
    const std::string read_line =
        failure_line(std::string("cannot read standard input: ") + std::strerror(plan.input.error));
    return err == read_line || err.find(": expected a number, found \"") != std::string::npos ||
           err.find(": out of the signed 64-bit range: \"") != std::string::npos;
}

std::string_view failure_problem(FailureKind kind, const StreamPlan& plan, const Outcome& outcome) {
    if (outcome.status != 1) return "a failure with an exit status other than 1";
    switch (kind) {
    case FailureKind::bad_input:
        return is_failure_line(outcome.err) ? "" : "a failure without exactly one streamcost: line";
    case FailureKind::failed_read:
        if (!is_whole_or_cut(outcome.err, plan, line_start, is_failure_line(outcome.err))) {
            return "a failed read without one streamcost: line";
        }
        if (plan.err_limited() || reports_read_failure(plan, outcome.err)) return {};
        return "a failed read reported as something else";
    case FailureKind::failed_write: {
        const std::string failure = failure_line(std::string("cannot write standard output: ") +
                                                 std::strerror(reported_write_error(plan.output.error)));
        return outcome.err == clipped(failure, plan) ? "" : "a failed write reported otherwise";
    }
    }
    return {};
}

constexpr ProgramUnderFuzz streamcost_under_fuzz = {&solve, &failure_problem};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_program(streamcost_under_fuzz, data, size);
}
