/*
 * Holds a program to its promises by running one fuzz input with plain streams and then, unless
 * the plan is plain too, with the streams the plan describes. fuzz_program splits the bytes, run
 * turns an input and a plan into an Outcome, and the check functions abort through require at the
 * first broken promise. The plain run has to be checked first, because its outcome is the
 * yardstick for the second one.
 */
#include "program_fuzz.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace fuzz_support {

namespace {

Outcome run(const ProgramUnderFuzz& program, const std::string& input, const StreamPlan& plan) {
    testing_support::MemoryInput source(input, plan.input);
    testing_support::MemoryOutput output(plan.output);
    testing_support::MemoryOutput errors(plan.errors);
    const int status = program.solve(source, output, errors);
    const bool broke_protocol = source.broke_protocol() || output.broke_protocol() || errors.broke_protocol();
    return {status, std::move(output.text), std::move(errors.text), source.failure_served(), broke_protocol};
}

std::string describe(const std::string& input, const Outcome& outcome) {
    return "input \"" + printable(input) + "\"\nstatus " + std::to_string(outcome.status) + "\nout \"" +
           printable(outcome.out) + "\"\nerr \"" + printable(outcome.err) + "\"";
}

// With every read whole and every write taken, only bad input can stop a run.
void check_plain_run(const ProgramUnderFuzz& program, const std::string& input, const Outcome& outcome) {
    const auto detail = [&] { return describe(input, outcome); };
    require(!outcome.read_failed, "a plain run met a failed read", detail);
    require(!outcome.broke_protocol, "a plain run broke a stream's protocol", detail);
    if (outcome.status == 0) {
        require(is_answer_line(outcome.out), "status 0 without exactly one answer line", detail);
        require(outcome.err.empty(), "status 0 with something on the error stream", detail);
        return;
    }
    require(outcome.out.empty(), "a failed run with something on standard output", detail);
    // The returned text serves twice: empty means every promise was kept, anything else becomes
    // the violation's message. The default plan tells the program's own check that the error
    // stream had unlimited room.
    const std::string_view problem = program.failure_problem(FailureKind::bad_input, StreamPlan{}, outcome);
    require(problem.empty(), problem, detail);
}

void check_against_plain_run(const ProgramUnderFuzz& program, const std::string& input, const StreamPlan& plan,
                             const Outcome& plain, const Outcome& outcome) {
    const auto detail = [&] { return describe(input, outcome) + "\nplain run:\n" + describe(input, plain); };
    require(!outcome.broke_protocol, "a stream was called as no descriptor allows", detail);
    // Tested before the size of the plain answer, since a run stopped by its read has no answer to
    // cut. A failure that was planned but never reached leaves read_failed false and is judged by
    // the branches below.
    if (outcome.read_failed) {
        require(outcome.out.empty(), "a failed read with something on standard output", detail);
        const std::string_view problem = program.failure_problem(FailureKind::failed_read, plan, outcome);
        require(problem.empty(), problem, detail);
    } else if (plain.status == 0 && plain.out.size() > plan.output.capacity) {
        // With a one-byte line end, the answer "12" takes 3 bytes: capacity 2 must leave "12" and
        // a write failure, while capacity 3 belongs to the last branch.
        require(outcome.out == plain.out.substr(0, plan.output.capacity), "a failed write left other output", detail);
        const std::string_view problem = program.failure_problem(FailureKind::failed_write, plan, outcome);
        require(problem.empty(), problem, detail);
    } else {
        // Short reads and writes, and failures never reached, change nothing.
        require(outcome.status == plain.status, "the streams changed the exit status", detail);
        require(outcome.out == plain.out, "the streams changed standard output", detail);
        require(outcome.err == clipped(plain.err, plan), "the streams changed the error stream", detail);
    }
}

}  // namespace

std::string clipped(const std::string& expected, const StreamPlan& plan) {
    return expected.substr(0, std::min(expected.size(), plan.errors.capacity));
}

bool is_whole_or_cut(const std::string& err, const StreamPlan& plan, std::string_view start, bool whole) {
    // Room left over proves that nothing was cut, so the full check decides. At exactly the
    // capacity the text may have been cut, and only its beginning can be compared.
    if (err.size() < plan.errors.capacity) {
        return whole;
    }
    // Both sides shrink to the shorter length: with capacity 5 only the first 5 characters of
    // start count, and with capacity 0 an empty err passes.
    return err.size() == plan.errors.capacity &&
           start.substr(0, err.size()) == std::string_view(err).substr(0, start.size());
}

int fuzz_program(const ProgramUnderFuzz& program, const std::uint8_t* data, std::size_t size) {
    const FuzzCase fuzz_case = split_fuzz_case(data, size);
    const Outcome plain = run(program, fuzz_case.input, StreamPlan{});
    check_plain_run(program, fuzz_case.input, plain);
    if (fuzz_case.plan.plain()) {
        return 0;
    }
    Outcome outcome = run(program, fuzz_case.input, fuzz_case.plan);
    if (outcome.read_failed && fuzz_case.plan.input.error == EPIPE) {
        // A broken pipe is the end of the input: the run is the plain run of what came before it.
        const std::string before = fuzz_case.input.substr(0, fuzz_case.plan.input.fail_at);
        // The shortened input needs its own baseline, because cutting "34" after one byte leaves
        // "3", a different number.
        const Outcome ended = run(program, before, StreamPlan{});
        check_plain_run(program, before, ended);
        // Cleared so that the comparison expects the baseline's result instead of a read failure.
        outcome.read_failed = false;
        check_against_plain_run(program, before, fuzz_case.plan, ended, outcome);
        return 0;
    }
    check_against_plain_run(program, fuzz_case.input, fuzz_case.plan, plain, outcome);
    return 0;
}

}  // namespace fuzz_support
