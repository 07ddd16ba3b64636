// streamcost over any bytes: every run ends with one of the documented outcomes, and the way the
// streams behave (short reads, a failed read, a full or slow output) changes only what it must.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "costcore/answer_line.hpp"
#include "fuzz_support.hpp"
#include "streamcost/run.hpp"

namespace {

using namespace fuzz_support;

constexpr std::string_view line_start = "streamcost: ";

struct Outcome {
    int status;
    std::string out;
    std::string err;
    bool read_failed;
    bool waited_wrongly;  // see fuzz_support::waited_wrongly
};

Outcome run_streamcost(const std::string& input, const StreamPlan& plan) {
    WatchedInput source(input, plan);
    costcore::MemoryOutput output = make_output(plan);
    costcore::MemoryOutput errors = make_errors(plan);
    const auto status = static_cast<int>(streamcost::run(source, output, errors));
    return {status, std::move(output.text), std::move(errors.text), source.failure_served(),
            waited_wrongly(source, output, errors)};
}

std::string line(std::string_view message) {
    return std::string(line_start) + std::string(message) + std::string(costcore::line_end);
}

// "streamcost: ...", one line and nothing else.
bool is_failure_line(std::string_view text) {
    return text.starts_with(line_start) && text.ends_with(costcore::line_end) &&
           text.find_first_of("\r\n") == text.size() - costcore::line_end.size();
}

std::string describe(const std::string& input, const Outcome& outcome) {
    return "input \"" + printable(input) + "\"\nstatus " + std::to_string(outcome.status) + "\nout \"" +
           printable(outcome.out) + "\"\nerr \"" + printable(outcome.err) + "\"";
}

void check_plain_run(const std::string& input, const Outcome& outcome) {
    const auto detail = [&] { return describe(input, outcome); };
    require(!outcome.read_failed, "a plain run met a failed read", detail);
    if (outcome.status == 0) {
        require(is_answer_line(outcome.out), "status 0 without exactly one answer line", detail);
        require(outcome.err.empty(), "status 0 with something on the error stream", detail);
    } else {
        require(outcome.status == 1, "an exit status other than 0 and 1", detail);
        require(outcome.out.empty(), "a failure with something on standard output", detail);
        require(is_failure_line(outcome.err), "a failure without exactly one streamcost: line", detail);
    }
}

// What a full error stream let through of `expected`.
std::string clipped(const std::string& expected, const StreamPlan& plan) {
    return expected.substr(0, std::min(expected.size(), plan.err_capacity));
}

// A failure line whose text could not be foreseen: whole when the error stream had room for it.
bool is_failure_line_within(const std::string& err, const StreamPlan& plan) {
    if (err.size() < plan.err_capacity) {
        return is_failure_line(err);
    }
    return err.size() == plan.err_capacity && std::string_view(line_start).substr(0, err.size()) ==
                                                  std::string_view(err).substr(0, line_start.size());
}

// A failed read stops the run with a read failure, or with the number the bytes before it already
// spoiled; it never looks like the end of the input.
void check_read_failure(const std::string& input, const StreamPlan& plan, const Outcome& outcome) {
    const auto detail = [&] { return describe(input, outcome); };
    require(outcome.status == 1, "a failed read did not fail the run", detail);
    require(outcome.out.empty(), "a failed read with something on standard output", detail);
    require(is_failure_line_within(outcome.err, plan), "a failed read without one streamcost: line", detail);
    if (plan.err_limited()) {
        return;
    }
    const std::string read_line =
        line(std::string("cannot read standard input: ") + std::strerror(plan.read_error));
    const bool spoiled_number = outcome.err.find(": expected a number, found \"") != std::string::npos ||
                                outcome.err.find(": out of the signed 64-bit range: \"") != std::string::npos;
    require(outcome.err == read_line || spoiled_number, "a failed read reported as something else", detail);
}

void check_against_plain_run(const std::string& input, const StreamPlan& plan, const Outcome& plain,
                             const Outcome& outcome) {
    const auto detail = [&] { return describe(input, outcome) + "\nplain run:\n" + describe(input, plain); };
    require(!outcome.waited_wrongly, "a stream was not waited for once after each EAGAIN", detail);
    if (outcome.read_failed) {
        check_read_failure(input, plan, outcome);
    } else if (plain.status == 0 && plain.out.size() > plan.out_capacity) {
        const std::string failure = line(std::string("cannot write standard output: ") +
                                         std::strerror(reported_write_error(plan.out_error)));
        require(outcome.status == 1, "a failed write did not fail the run", detail);
        require(outcome.out == plain.out.substr(0, plan.out_capacity), "a failed write left other output",
                detail);
        require(outcome.err == clipped(failure, plan), "a failed write reported otherwise", detail);
    } else {
        // Short reads and writes, and failures never reached, change nothing.
        require(outcome.status == plain.status, "the streams changed the exit status", detail);
        require(outcome.out == plain.out, "the streams changed standard output", detail);
        require(outcome.err == clipped(plain.err, plan), "the streams changed the error stream", detail);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase fuzz_case = split_fuzz_case(data, size);
    const Outcome plain = run_streamcost(fuzz_case.input, StreamPlan{});
    check_plain_run(fuzz_case.input, plain);
    if (!fuzz_case.plan.plain()) {
        const Outcome outcome = run_streamcost(fuzz_case.input, fuzz_case.plan);
        check_against_plain_run(fuzz_case.input, fuzz_case.plan, plain, outcome);
    }
    return 0;
}
