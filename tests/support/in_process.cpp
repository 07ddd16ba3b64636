/*
 * Calls a program's entry function inside the test process over memory streams and gathers its
 * status and both texts. Solve functions go through run_on, whole programs through run_command,
 * which parses its arguments first and makes its own streams.
 */
#include "in_process.hpp"

#include <utility>

namespace testing_support {

Outcome run_on(SolveInstance* solve, MemoryInput& input, MemoryOutput output, MemoryOutput errors) {
    const int status = solve(input, output, errors);
    const bool kept_protocol = !input.broke_protocol() && !output.broke_protocol() && !errors.broke_protocol();
    return {status, std::move(output.text), std::move(errors.text), kept_protocol};
}

std::size_t ends_read(SolveInstance* solve, std::string text) {
    // The one-entry list repeats, so "ab" takes two reads before the end is met.
    MemoryInput input(std::move(text), {.reads = {1}});
    run_on(solve, input);
    return input.ends_served();
}

MemoryInput StreamShape::input(std::string data) const {
    InputPlan plan{.stutter = stutter};
    // With `never` the list stays empty, which the plan takes as no limit.
    if (piece != never) {
        plan.reads = {piece};
    }
    return MemoryInput(std::move(data), std::move(plan));
}

MemoryOutput StreamShape::output() const { return MemoryOutput({.max_write = piece, .stutter = stutter}); }

common::CommandLine command_line(const char* program, const std::vector<const char*>& arguments) {
    // This array dies on return; the result may point only at the strings.
    std::vector<const char*> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return common::read_command_line(static_cast<int>(argv.size()), argv.data());
}

CommandOutcome run_command(RunProgram* run, const char* program, const std::vector<const char*>& arguments,
                           std::string input, std::size_t out_capacity) {
    const std::string label = (arguments.empty() ? std::string("no arguments") : std::string(arguments[0])) +
                              " out_capacity=" + std::to_string(out_capacity);
    MemoryInput source(std::move(input));
    MemoryOutput output({.capacity = out_capacity});
    MemoryOutput errors;
    const int status = run(command_line(program, arguments), source, output, errors);
    // An input whose end alone was read counts as unread, since no byte was consumed.
    return {label, status, std::move(output.text), std::move(errors.text), source.consumed() != 0};
}

}  // namespace testing_support
