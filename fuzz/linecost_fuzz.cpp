// linecost over any bytes: every run ends with one of the documented codes and its report, and the
// way the streams behave (short reads, a failed read, a full or slow output) changes only what it
// must.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "costcore/answer_line.hpp"
#include "fuzz_support.hpp"
#include "linecost/exit_codes.hpp"
#include "linecost/run.hpp"
#include "report_shape.hpp"

namespace {

using namespace fuzz_support;

struct Outcome {
    int code;
    std::string out;
    std::string err;
    bool read_failed;
    bool waited_wrongly;  // see fuzz_support::waited_wrongly
};

Outcome run_linecost(const std::string& input, const StreamPlan& plan) {
    WatchedInput source(input, plan);
    costcore::MemoryOutput output = make_output(plan);
    costcore::MemoryOutput errors = make_errors(plan);
    const int code = linecost::run(source, output, errors);
    return {code, std::move(output.text), std::move(errors.text), source.failure_served(),
            waited_wrongly(source, output, errors)};
}

bool is_report(std::string_view err, int code) {
    return testing_support::is_runtime_error_report(err, code, costcore::line_end);
}

// A report that a full error stream may have cut: whole when there was room for it.
bool is_report_within(const std::string& err, int code, const StreamPlan& plan) {
    if (err.size() < plan.err_capacity) {
        return is_report(err, code);
    }
    const std::string heading = "Runtime error " + std::to_string(code) + " at $";
    return err.size() == plan.err_capacity &&
           std::string_view(heading).substr(0, err.size()) == std::string_view(err).substr(0, heading.size());
}

std::string describe(const std::string& input, const Outcome& outcome) {
    return "input \"" + printable(input) + "\"\ncode " + std::to_string(outcome.code) + "\nout \"" +
           printable(outcome.out) + "\"\nerr \"" + printable(outcome.err) + "\"";
}

// With every read whole and every write taken, only bad input can stop a run.
void check_plain_run(const std::string& input, const Outcome& outcome) {
    const auto detail = [&] { return describe(input, outcome); };
    require(!outcome.read_failed, "a plain run met a failed read", detail);
    if (outcome.code == linecost::success) {
        require(is_answer_line(outcome.out), "code 0 without exactly one answer line", detail);
        require(outcome.err.empty(), "code 0 with something on the error stream", detail);
        return;
    }
    require(outcome.code == linecost::invalid_number || outcome.code == linecost::range_error,
            "a plain run ended with a code other than 0, 106 and 201", detail);
    require(outcome.out.empty(), "a failed run with something on standard output", detail);
    require(is_report(outcome.err, outcome.code), "a failed run without its runtime error report", detail);
}

std::string clipped(const std::string& expected, const StreamPlan& plan) {
    return expected.substr(0, std::min(expected.size(), plan.err_capacity));
}

void check_against_plain_run(const std::string& input, const StreamPlan& plan, const Outcome& plain,
                             const Outcome& outcome) {
    const auto detail = [&] { return describe(input, outcome) + "\nplain run:\n" + describe(input, plain); };
    require(!outcome.waited_wrongly, "a stream was not waited for once after each EAGAIN", detail);
    if (outcome.read_failed) {
        // Where a number should begin, with nothing skipped, a failed read is a missing number;
        // anywhere else it is the error number's own code.
        const int read_code = linecost::read_failure_code(plan.read_error);
        require(outcome.code == linecost::invalid_number || outcome.code == read_code,
                "a failed read ended with another code", detail);
        require(outcome.out.empty(), "a failed read with something on standard output", detail);
        require(is_report_within(outcome.err, outcome.code, plan), "a failed read without its report", detail);
    } else if (plain.code == linecost::success && plain.out.size() > plan.out_capacity) {
        require(outcome.code == linecost::write_error, "a failed write did not end with 101", detail);
        require(outcome.out == plain.out.substr(0, plan.out_capacity), "a failed write left other output",
                detail);
        require(is_report_within(outcome.err, outcome.code, plan), "a failed write without its report", detail);
    } else {
        // Short reads and writes, and failures never reached, change nothing, the report included.
        require(outcome.code == plain.code, "the streams changed the code", detail);
        require(outcome.out == plain.out, "the streams changed standard output", detail);
        require(outcome.err == clipped(plain.err, plan), "the streams changed the error stream", detail);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase fuzz_case = split_fuzz_case(data, size);
    const Outcome plain = run_linecost(fuzz_case.input, StreamPlan{});
    check_plain_run(fuzz_case.input, plain);
    if (!fuzz_case.plan.plain()) {
        const Outcome outcome = run_linecost(fuzz_case.input, fuzz_case.plan);
        check_against_plain_run(fuzz_case.input, fuzz_case.plan, plain, outcome);
    }
    return 0;
}
