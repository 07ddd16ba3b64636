#include "streamcost/run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "costcore/answer_line.hpp"
#include "costcore/memory_io.hpp"
#include "in_process.hpp"
#include "streamcost/token_reader.hpp"

namespace {

using costcore::MemoryInput;
using costcore::MemoryOutput;
using costcore::never;
using streamcost::ExitStatus;
using testing_support::stream_shapes;

struct Outcome {
    ExitStatus status;
    std::string out;
    std::string err;
    bool waited_right;  // once after each EAGAIN of any stream, and only then
};

Outcome run_on(MemoryInput& input, MemoryOutput&& output = MemoryOutput(), MemoryOutput&& errors = MemoryOutput()) {
    const ExitStatus status = streamcost::run(input, output, errors);
    const bool waited_right = input.stutter().waited_for_each_block() && output.stutter().waited_for_each_block() &&
                              errors.stutter().waited_for_each_block();
    return {status, output.text, errors.text, waited_right};
}

std::string line(std::string_view text) { return std::string(text) + std::string(costcore::line_end); }

struct AcceptedCase {
    std::string input;
    std::string_view answer;
};

// Inputs that must be answered, with the streams in every shape: among them one byte at a time,
// so that every token crosses a buffer boundary, and every call interrupted or not ready first.
TEST(StreamcostRun, AcceptedInputs) {
    using namespace std::string_literals;
    const AcceptedCase cases[] = {
        // Layout of the tokens: any of the six white-space bytes, in any amount.
        {"4 10 3 0000", "4"},
        {"4\n10\n3\n0000\n", "4"},
        {"4\r10\v3\f0000", "4"},
        {" \t\n4 \r\n 10\t\t3\v\f 0000 \n", "4"},
        {"3 2 5 010", "4"},
        // Only the first symbol_count bytes of the token count; the rest is never looked at.
        {"2 10 3 0011", "2"},
        {"2 10 3 00\x80 garbage ! @", "2"},
        // symbol_count 0: nothing after the third number matters.
        {"0 5 7", "0"},
        {"0 5 -7", "-7"},
        {"0 5 7 \x01\x02", "0"},
        // Signs and leading zeros.
        {"1 5 2 x", "3"},
        {"+1 +5 +2 x", "3"},
        {"001 -0 00 1", "0"},
        {"0 0 -9223372036854775808", "-9223372036854775808"},
        {"0 0 9223372036854775807", "0"},
        // A number ends at the first non-digit, and reading goes on from there.
        {"1 5 2x", "3"},
        {"1 5 2-", "3"},
        {"1 5-2 x", "-3"},
        // Bytes that are not white space are symbols, including NUL and everything above 0x7f.
        {"4 100 2 \x85\xa0\xff\x00"s, "6"},
        {"3 100 2 0\x00"s + "0", "7"},
        // Wrapping sums are printed as they come out.
        {"1 4611686018427387904 4611686018427387904 0", "-9223372036854775808"},
        {"1 1 4611686018427387904 1", "-9223372036854775807"},
    };
    for (const AcceptedCase& c : cases) {
        for (const auto& shape : stream_shapes) {
            MemoryInput input = shape.input(c.input);
            const Outcome outcome = run_on(input, shape.output(), shape.output());
            EXPECT_EQ(outcome.status, ExitStatus::success) << "input=\"" << c.input << "\" streams: " << shape.name;
            EXPECT_EQ(outcome.out, line(c.answer)) << "input=\"" << c.input << "\" streams: " << shape.name;
            EXPECT_EQ(outcome.err, "") << "input=\"" << c.input << "\" streams: " << shape.name;
            EXPECT_TRUE(outcome.waited_right) << "input=\"" << c.input << "\" streams: " << shape.name;
        }
    }
}

TEST(StreamcostRun, ReadsNothingPastTheSymbolsItNeeds) {
    const std::string input = "3 2 5 010";
    // Served one byte a read: the run must stop reading right after the third symbol.
    const std::string with_more = input + "1111";
    MemoryInput exact(with_more, 1);
    EXPECT_EQ(run_on(exact).out, line("4"));
    EXPECT_EQ(exact.consumed(), input.size());

    MemoryInput no_symbols("0 5 7 9999", 1);
    EXPECT_EQ(run_on(no_symbols).out, line("0"));
    EXPECT_EQ(no_symbols.consumed(), std::string_view("0 5 7 ").size());
}

TEST(StreamcostRun, LongSymbolTokenStreamsThroughTheBuffer) {
    // Three megabytes of symbols cross the read buffer several times.
    std::string symbols(3 << 20, '1');
    symbols[0] = '0';
    const std::string input = std::to_string(symbols.size()) + " 10 3 " + symbols;
    for (const std::size_t max_read : {never, std::size_t{65536}, std::size_t{4093}}) {
        MemoryInput source(input, max_read);
        EXPECT_EQ(run_on(source).out, line(std::to_string(1 + 3 + (symbols.size() - 1))))
            << "max_read=" << max_read;
    }
}

struct FailureCase {
    std::string input;
    std::string_view message;
};

TEST(StreamcostRun, RejectedInputs) {
    const FailureCase cases[] = {
        {"", "symbol_count: expected a number, found the end of the input"},
        {" \n\t", "symbol_count: expected a number, found the end of the input"},
        {"4 10", "switch_cost: expected a number, found the end of the input"},
        {"x 1 1 0", "symbol_count: expected a number, found \"x\""},
        {"1 + 1 0", "cross_cost: expected a number, found \"+\""},
        {"1 1 +-1 0", "switch_cost: expected a number, found \"+-1\""},
        {"1 1 --1 0", "switch_cost: expected a number, found \"--1\""},
        {"1 \x85 1 0", "cross_cost: expected a number, found \"\\x85\""},
        {"1 \x1f\x7f 1 0", "cross_cost: expected a number, found \"\\x1f\\x7f\""},
        {"1 \"\\! 1 0", "cross_cost: expected a number, found \"\\x22\\x5c!\""},
        {"1 1 abcdefghijklmnopqrstuvwxyz", "switch_cost: expected a number, found \"abcdefghijklmnop...\""},
        {"9223372036854775808 1 1", "symbol_count: out of the signed 64-bit range: \"9223372036854775808\""},
        {"0 -9223372036854775809 1", "cross_cost: out of the signed 64-bit range: \"-9223372036854775809\""},
        {"0 0 99999999999999999999999999999",
         "switch_cost: out of the signed 64-bit range: \"99999999999999999999999999...\""},
        {"-1 10 3 0", "symbol_count must not be negative: -1"},
        {"-9223372036854775808 10 3", "symbol_count must not be negative: -9223372036854775808"},
        {"5 10 3 010", "symbols: expected 5, found 3"},
        {"5 10 3 01 0", "symbols: expected 5, found 2"},
        {"5 10 3", "symbols: expected 5, found 0"},
        {"5 10 3   \n", "symbols: expected 5, found 0"},
        {"1000000000000000 10 3 0", "cannot allocate the table of 1000000000000001 rows"},
        {"4611686018427387904 10 3 0", "cannot allocate the table of 4611686018427387905 rows"},
        {"9223372036854775807 10 3 0", "cannot allocate the table of 9223372036854775808 rows"},
    };
    for (const FailureCase& c : cases) {
        for (const auto& shape : stream_shapes) {
            MemoryInput input = shape.input(c.input);
            const Outcome outcome = run_on(input, shape.output(), shape.output());
            EXPECT_EQ(outcome.status, ExitStatus::failure) << "input=\"" << c.input << "\" streams: " << shape.name;
            EXPECT_EQ(outcome.out, "") << "input=\"" << c.input << "\" streams: " << shape.name;
            EXPECT_EQ(outcome.err, line("streamcost: " + std::string(c.message)))
                << "input=\"" << c.input << "\" streams: " << shape.name;
            EXPECT_TRUE(outcome.waited_right) << "input=\"" << c.input << "\" streams: " << shape.name;
        }
    }
}

TEST(StreamcostRun, FailedReadAtEveryPoint) {
    const std::string input = "4 10 3 0000";
    // A read that fails before the last needed byte ends the run; one after it is never made.
    for (std::size_t fail_at = 0; fail_at < input.size(); ++fail_at) {
        MemoryInput source(input, 1, fail_at, EIO);
        const Outcome outcome = run_on(source);
        EXPECT_EQ(outcome.status, ExitStatus::failure) << "fail_at=" << fail_at;
        EXPECT_EQ(outcome.out, "") << "fail_at=" << fail_at;
        EXPECT_EQ(outcome.err, line("streamcost: cannot read standard input: Input/output error"))
            << "fail_at=" << fail_at;
    }
    MemoryInput after_symbols(input, 1, input.size(), EIO);
    EXPECT_EQ(run_on(after_symbols).out, line("4"));
}

TEST(StreamcostRun, OutputFailures) {
    {
        MemoryInput input("4 10 3 0000");
        const Outcome outcome = run_on(input, MemoryOutput(0));
        EXPECT_EQ(outcome.status, ExitStatus::failure);
        EXPECT_EQ(outcome.err, line("streamcost: cannot write standard output: No space left on device"));
    }
    {
        // A device that takes one byte and is then full.
        MemoryInput input("4 10 3 0000");
        const Outcome outcome = run_on(input, MemoryOutput(1));
        EXPECT_EQ(outcome.status, ExitStatus::failure);
    }
    {
        // Short writes are carried on until the whole line is out.
        MemoryInput input("0 0 -9223372036854775808");
        const Outcome outcome = run_on(input, MemoryOutput(never, 1));
        EXPECT_EQ(outcome.status, ExitStatus::success);
        EXPECT_EQ(outcome.out, line("-9223372036854775808"));
    }
}

struct CommandCase {
    std::vector<const char*> arguments;  // after the program's name
    std::size_t out_capacity;
    ExitStatus status;
    std::string_view out_start;
    std::string_view err;
};

// The text --help and --version ask for is written like the answer: a failed write is a failure.
// Only a run without arguments reads the input.
TEST(StreamcostRun, CommandLines) {
    const std::string full = line("streamcost: cannot write standard output: No space left on device");
    const CommandCase cases[] = {
        {{}, never, ExitStatus::success, "4", ""},
        {{"--help"}, never, ExitStatus::success, "Usage: streamcost ", ""},
        {{"--help"}, 0, ExitStatus::failure, "", full},
        {{"--help"}, 20, ExitStatus::failure, "Usage: streamcost ", full},
        {{"--version"}, never, ExitStatus::success, "streamcost (costtools) ", ""},
        {{"--version"}, 0, ExitStatus::failure, "", full},
        {{"x"}, never, ExitStatus::usage, "", "streamcost: unexpected argument 'x'"},
        {{"x"}, 0, ExitStatus::usage, "", "streamcost: unexpected argument 'x'"},
    };
    for (const CommandCase& c : cases) {
        const std::string label = (c.arguments.empty() ? "no arguments" : c.arguments[0]) +
                                  std::string(" out_capacity=") + std::to_string(c.out_capacity);
        MemoryInput input("4 10 3 0000");
        MemoryOutput output(c.out_capacity);
        MemoryOutput errors;
        const costcore::CommandLine command = testing_support::command_line("streamcost", c.arguments);
        EXPECT_EQ(streamcost::run_program(command, input, output, errors), c.status) << label;
        EXPECT_EQ(output.text.substr(0, c.out_start.size()), c.out_start) << label;
        EXPECT_EQ(errors.text.substr(0, c.err.size()), c.err) << label;
        EXPECT_EQ(errors.text.empty(), c.err.empty()) << label;
        EXPECT_EQ(input.consumed() != 0, c.arguments.empty()) << label;
    }
}

TEST(FindWhiteSpace, EachSeparatorAtEachPosition) {
    const std::string_view separators(" \t\n\v\f\r");
    for (const char separator : separators) {
        for (std::size_t position = 0; position < 20; ++position) {
            std::string text(20, '1');
            text[position] = separator;
            const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
            EXPECT_EQ(streamcost::find_white_space(begin, begin + text.size()) - begin,
                      static_cast<std::ptrdiff_t>(position))
                << "separator=" << int(separator) << " position=" << position;
        }
    }
    // Bytes just outside the separators are symbols.
    const std::string symbols("\x00\x08\x0e\x1f\x21\x7f\x80\xa0\x85\xff", 10);
    const auto* begin = reinterpret_cast<const unsigned char*>(symbols.data());
    EXPECT_EQ(streamcost::find_white_space(begin, begin + symbols.size()), begin + symbols.size());
}

}  // namespace
