#include "run.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/answer_line.hpp"
#include "common/huge_pages.hpp"
#include "costcore/recurrence.hpp"
#include "failure_report.hpp"
#include "line_reader.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define COSTTOOLS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COSTTOOLS_ADDRESS_SANITIZER 1
#endif
#endif
#if COSTTOOLS_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace linecost {

namespace {

using costcore::Cost;

// Everything a run works in, in one fixed workspace for the whole run: nothing is allocated for it.
// Aligned to and fitting in one huge page, so that first touching it costs one page fault
// rather than hundreds, which for a full table is most of a run's time.
// Under AddressSanitizer the guards between the arrays are poisoned, so that running off the end
// of one into the next is reported rather than hidden inside the one object.
constexpr std::size_t guard_size = 64;

struct alignas(common::static_storage_alignment) Workspace {
    costcore::CostRow table[max_symbols + 1];
    unsigned char guard_after_table[guard_size];
    unsigned char symbols[max_symbols];
    unsigned char guard_after_symbols[guard_size];
    // On a page boundary by design, not by where the arrays before it happen to end
    // (common::read_buffer_alignment says why).
    alignas(common::read_buffer_alignment) unsigned char input_buffer[input_buffer_size];
    unsigned char guard_after_input_buffer[guard_size];
};
static_assert(sizeof(Workspace) <= common::huge_page_size);

Workspace workspace;

void prepare_workspace() {
    common::advise_huge_pages(&workspace, sizeof workspace);
#if COSTTOOLS_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(workspace.guard_after_table, guard_size);
    ASAN_POISON_MEMORY_REGION(workspace.guard_after_symbols, guard_size);
    ASAN_POISON_MEMORY_REGION(workspace.guard_after_input_buffer, guard_size);
#endif
}
costcore::CostRow* const table = workspace.table;
unsigned char* const symbols = workspace.symbols;

// The traced calls now running, and the first failed check with the calls that led to it.
struct FailureTrace {
    CallTrail trail{};
    Failure failure{};
};

// What the steps of one instance read from, write to and record their checks in.
struct InstanceStreams {
    LineReader reader;
    common::Output& output;
    FailureTrace& trace;
};

struct Instance {
    Cost symbol_count = 0;
    Cost cross_cost = 0;
    Cost switch_cost = 0;
    LineRead line{};
};

// The check that follows every operation: false while all is well. On the first failure it
// records the status, where the check stands (the call of this function) and the calls that led
// there. Never inlined, so that each check is a call of its own, at its own address.
[[gnu::noinline]] bool failed(FailureTrace& trace, ExitStatus status) {
    if (status == ExitStatus::success) {
        return false;
    }
    trace.failure = Failure{status, call_site(__builtin_return_address(0)), trace.trail};
    return true;
}

ExitStatus range_status(bool holds) { return holds ? ExitStatus::success : ExitStatus::range_error; }

ExitStatus write_status(int error) { return error == 0 ? ExitStatus::success : ExitStatus::write_error; }

[[gnu::noinline]] bool read_numbers(InstanceStreams& streams, Instance& instance) {
    const TrailEntry entry(streams.trace.trail, __builtin_return_address(0));
    LineReader& reader = streams.reader;
    FailureTrace& trace = streams.trace;
    // Each check on a line of its own, so that the line a report's address names tells which failed;
    // each check's and each traced call's line ends with a marker that names it, for the report's
    // test (tests/support/report_lines.sh).
    return !failed(trace, reader.read_number(instance.symbol_count)) &&  // check: symbol_count
           !failed(trace, reader.read_number(instance.cross_cost)) &&    // check: cross_cost
           !failed(trace, reader.read_number(instance.switch_cost)) &&   // check: switch_cost
           !failed(trace, reader.discard_rest_of_line());                // check: rest_of_line_1
}

// Only the bytes the table can use are kept; the rest of the line is still read and counted.
[[gnu::noinline]] bool read_symbols(InstanceStreams& streams, Instance& instance) {
    const TrailEntry entry(streams.trace.trail, __builtin_return_address(0));
    const auto keep = static_cast<std::size_t>(std::clamp<Cost>(instance.symbol_count, 0, max_symbols));
    LineReader& reader = streams.reader;
    FailureTrace& trace = streams.trace;
    return !failed(trace, reader.read_line(std::span(symbols, keep), instance.line)) &&  // check: symbol_line
           !failed(trace, reader.consume_line_end());                                    // check: symbol_line_end
}

// symbol_count must name a row of the table, and the line must hold that many symbols: three
// checks, so that a report tells which of them failed.
[[gnu::noinline]] bool fits_table(InstanceStreams& streams, const Instance& instance) {
    const TrailEntry entry(streams.trace.trail, __builtin_return_address(0));
    FailureTrace& trace = streams.trace;
    const Cost count = instance.symbol_count;
    const std::uint64_t length = instance.line.length;
    return !failed(trace, range_status(count >= 0)) &&                                 // check: count_not_negative
           !failed(trace, range_status(count <= static_cast<Cost>(max_symbols))) &&    // check: count_within_table
           !failed(trace, range_status(length >= static_cast<std::uint64_t>(count)));  // check: line_holds_count
}

[[gnu::noinline]] bool write_answer(InstanceStreams& streams, Cost answer) {
    const TrailEntry entry(streams.trace.trail, __builtin_return_address(0));
    const common::AnswerLine line = common::format_answer_line(answer);
    common::Output& output = streams.output;
    FailureTrace& trace = streams.trace;
    return !failed(trace, write_status(common::write_all(output, line.number()))) &&   // check: answer_number
           !failed(trace, write_status(common::write_all(output, common::line_end)));  // check: answer_line_end
}

// The report is made in place: the run has no memory to spare.
ExitStatus stop(const FailureTrace& trace, common::Output& errors) {
    common::write_all(errors, format_report(trace.failure).view());
    return trace.failure.status;
}

// solve_instance, with the calls that led here already on the trace.
[[gnu::noinline]] ExitStatus solve_traced(FailureTrace& trace, common::Input& input, common::Output& output,
                                          common::Output& errors) {
    const TrailEntry entry(trace.trail, __builtin_return_address(0));
    prepare_workspace();
    InstanceStreams streams{LineReader(input, workspace.input_buffer), output, trace};
    Instance instance;

    if (!read_numbers(streams, instance) ||  // call: read_numbers
        !read_symbols(streams, instance) ||  // call: read_symbols
        !fits_table(streams, instance)) {    // call: fits_table
        return stop(trace, errors);
    }
    const auto count = static_cast<std::size_t>(instance.symbol_count);
    table[0] = costcore::initial_row(instance.switch_cost);
    costcore::advance_rows(table, symbols, count, instance.cross_cost, instance.switch_cost);
    if (!write_answer(streams, costcore::final_cost(table[count]))) {  // call: write_answer
        return stop(trace, errors);
    }
    return ExitStatus::success;
}

constexpr std::string_view program = "linecost";

// One sentence: the manual page tells the rest.
constexpr std::string_view description[] = {
    "Reads an instance from standard input, a line of symbol_count, cross_cost and",
    "switch_cost and a line of symbols, and writes the least cost of a two-state",
    "walk over the first symbol_count symbols.",
};

// The text of --help or --version, checked like the answer line. Both are written by one call
// and one check, which a compiler might otherwise merge into one address for two lines.
[[gnu::noinline]] ExitStatus print(FailureTrace& trace, common::Request request, common::Output& output,
                                   common::Output& errors) {
    const TrailEntry entry(trace.trail, __builtin_return_address(0));
    const int error = request == common::Request::help
                          ? common::write_all(output, common::help_text(program, description).view())
                          : common::write_all(output, common::version_text(program).view());
    if (failed(trace, write_status(error))) {  // check: help_or_version_text
        return stop(trace, errors);
    }
    return ExitStatus::success;
}

}  // namespace

std::span<const unsigned char, input_buffer_size> input_buffer() noexcept { return workspace.input_buffer; }

[[gnu::noinline]] ExitStatus solve_instance(common::Input& input, common::Output& output, common::Output& errors) {
    FailureTrace trace;
    const TrailEntry entry(trace.trail, __builtin_return_address(0));
    return solve_traced(trace, input, output, errors);
}

[[gnu::noinline]] ExitStatus run_program(const common::CommandLine& command, common::Input& input,
                                         common::Output& output, common::Output& errors) {
    FailureTrace trace;
    const TrailEntry entry(trace.trail, __builtin_return_address(0));
    switch (command.request) {
    case common::Request::run:
        break;
    case common::Request::help:
    case common::Request::version:
        return print(trace, command.request, output, errors);  // call: print
    case common::Request::unexpected:
        common::report_unexpected_argument(program, command.unexpected, errors);
        return ExitStatus::usage;
    }
    return solve_traced(trace, input, output, errors);  // call: solve_traced
}

}  // namespace linecost
