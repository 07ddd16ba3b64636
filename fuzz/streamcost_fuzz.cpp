// streamcost over any bytes: every run ends with one of the documented outcomes, and the way the
// streams behave (short reads, a failed read, a full or slow output) changes only what it must.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "costcore/answer_line.hpp"
#include "program_fuzz.hpp"
#include "streamcost/run.hpp"

namespace {

using namespace fuzz_support;

constexpr std::string_view line_start = "streamcost: ";

// Every run reads through the same lent block, as large as the program's own read buffer.
const streamcost::BufferSource lent_buffers = {&lend_read_buffer, &take_back_read_buffer};

int solve(costcore::Input& input, costcore::Output& output, costcore::Output& errors) {
    return static_cast<int>(streamcost::solve_instance(input, output, errors, lent_buffers));
}

std::string line(std::string_view message) {
    return std::string(line_start) + std::string(message) + std::string(costcore::line_end);
}

// "streamcost: ...", one line and nothing else.
bool is_failure_line(std::string_view text) {
    return text.starts_with(line_start) && text.ends_with(costcore::line_end) &&
           text.find_first_of("\r\n") == text.size() - costcore::line_end.size();
}

std::string_view plain_failure_problem(const Outcome& outcome) {
    if (outcome.status != 1) return "an exit status other than 0 and 1";
    if (!is_failure_line(outcome.err)) return "a failure without exactly one streamcost: line";
    return {};
}

// A failed read stops the run with a read failure, or with the number the bytes before it already
// spoiled; it never looks like the end of the input.
std::string_view read_failure_problem(const StreamPlan& plan, const Outcome& outcome) {
    if (outcome.status != 1) return "a failed read did not fail the run";
    if (!is_whole_or_cut(outcome.err, plan, line_start, is_failure_line(outcome.err))) {
        return "a failed read without one streamcost: line";
    }
    if (plan.err_limited()) return {};
    const std::string read_line = line(std::string("cannot read standard input: ") + std::strerror(plan.input.error));
    const bool spoiled_number = outcome.err.find(": expected a number, found \"") != std::string::npos ||
                                outcome.err.find(": out of the signed 64-bit range: \"") != std::string::npos;
    if (outcome.err != read_line && !spoiled_number) return "a failed read reported as something else";
    return {};
}

std::string_view write_failure_problem(const StreamPlan& plan, const Outcome& outcome) {
    const std::string failure = line(std::string("cannot write standard output: ") +
                                     std::strerror(reported_write_error(plan.output.error)));
    if (outcome.status != 1) return "a failed write did not fail the run";
    if (outcome.err != clipped(failure, plan)) return "a failed write reported otherwise";
    return {};
}

constexpr ProgramUnderFuzz streamcost_under_fuzz = {&solve, &plain_failure_problem, &read_failure_problem,
                                                    &write_failure_problem};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_program(streamcost_under_fuzz, data, size);
}
