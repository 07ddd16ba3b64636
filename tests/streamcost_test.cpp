#include "streamcost/run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "in_process.hpp"
#include "solvers.hpp"
#include "streamcost/token_reader.hpp"
#include "streamcost/white_space_scan.hpp"

namespace {

using streamcost::ExitStatus;
using namespace testing_support;

constexpr SolveInstance* solve = &solve_with_streamcost;

constexpr int status_of(ExitStatus status) { return static_cast<int>(status); }

// The read buffer the program asks for first: the size below which a token is split over reads
// whatever the input stream serves.
constexpr std::size_t read_buffer_size = streamcost::largest_read_buffer;

// With success, the answer line and nothing on the error stream; with a failure, nothing on
// standard output and the one line "streamcost: FAILURE" on the error stream. Either way every
// stream was called as a descriptor allows.
void expect_ended(const Outcome& outcome, ExitStatus status, std::string_view answer_or_failure,
                  const std::string& label) {
    EXPECT_EQ(outcome.status, status_of(status)) << label;
    EXPECT_TRUE(outcome.kept_protocol) << label;
    if (status == ExitStatus::success) {
        EXPECT_EQ(outcome.out, line(answer_or_failure)) << label;
        EXPECT_EQ(outcome.err, "") << label;
    } else {
        EXPECT_EQ(outcome.out, "") << label;
        EXPECT_EQ(outcome.err, line("streamcost: " + std::string(answer_or_failure))) << label;
    }
}

// An input, and the answer or the failure its run ends with.
struct RunCase {
    std::string input;
    std::string_view answer_or_failure;
};

// Each case's input in every shape of the streams ends with `status`, as expect_ended says.
void expect_each_ended_in_every_shape(std::span<const RunCase> cases, ExitStatus status) {
    for (const RunCase& c : cases) {
        run_in_every_shape(solve, c.input, [&](const Outcome& outcome, const std::string& label) {
            expect_ended(outcome, status, c.answer_or_failure, label);
        });
    }
}

// Inputs that must be answered, with the streams in every shape: among them one byte at a time,
// so that every token crosses a buffer boundary, and every call interrupted or not ready first.
TEST(StreamcostRun, AcceptedInputs) {
    using namespace std::string_literals;
    const RunCase cases[] = {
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
    expect_each_ended_in_every_shape(cases, ExitStatus::success);
}

TEST(StreamcostRun, ReadsNothingPastTheSymbolsItNeeds) {
    const std::string input = "3 2 5 010";
    // Served one byte a read: the run must stop reading right after the third symbol.
    const std::string with_more = input + "1111";
    MemoryInput exact(with_more, {.reads = {1}});
    EXPECT_EQ(run_on(solve, exact).out, line("4"));
    EXPECT_EQ(exact.consumed(), input.size());

    MemoryInput no_symbols("0 5 7 9999", {.reads = {1}});
    EXPECT_EQ(run_on(solve, no_symbols).out, line("0"));
    EXPECT_EQ(no_symbols.consumed(), std::string_view("0 5 7 ").size());

    // The end of the input is read once, wherever it comes: on a terminal each read of it would
    // wait for another end. A run that needs nothing past its last symbol never reads it.
    for (const char* text : {"", "4 10", "0 5 7", "1 1 x", "5 10 3 010"}) {
        EXPECT_EQ(ends_read(solve, text), 1u) << "input=\"" << text << "\"";
    }
    EXPECT_EQ(ends_read(solve, "4 10 3 0000"), 0u);
}

struct SplitCase {
    std::string_view name;
    std::string input;
    std::vector<std::size_t> reads;
    std::string answer;
};

// "N 1 1", padded with blanks so that a token of N `symbol` bytes after it ends `past_end` bytes
// after the read buffer's last byte (0: at that byte), with `tail` of its bytes in the buffer
// past the last multiple of 8: the eight-byte scan's last word then ends at the buffer's end
// (tail 0), or leaves the most it can for the bytes after its last word (tail 7).
std::string symbols_to_buffer_end(std::size_t past_end, std::size_t tail, char symbol) {
    std::size_t count = read_buffer_size - 16;
    count -= (count + 8 - tail) % 8;
    std::string head = std::to_string(count + past_end) + " 1 1";
    head.append(read_buffer_size - count - head.size(), ' ');
    return head + std::string(count + past_end, symbol);
}

// An instance of edge + 1 '1' symbols with switch_cost 0, each row then {i, i} from row 0 on, and
// the largest candidate p + cross_cost reaching max_cost at symbol `edge`, plus `beyond`: the last
// symbol's sum wraps, and decides the answer.
struct EdgeInstance {
    std::string input;
    std::string answer;
};

// Every edge instance's numbers take this many bytes, blanks included, so that the first read
// holds the same symbols in each.
constexpr std::size_t edge_header = 64;
static_assert((read_buffer_size - edge_header) % 8 == 0, "the edge rows expect whole blocks in the first read");

EdgeInstance edge_instance(std::size_t count, std::int64_t cross_cost, std::int64_t switch_cost, char symbol) {
    costcore::CostRow row = costcore::initial_row(switch_cost);
    for (std::size_t i = 0; i < count; ++i) {
        row = costcore::advance_row(row, static_cast<unsigned char>(symbol), cross_cost, switch_cost);
    }
    std::string input = std::to_string(count) + " " + std::to_string(cross_cost) + " " + std::to_string(switch_cost);
    input.resize(edge_header, ' ');
    return {input + std::string(count, symbol), std::to_string(costcore::final_cost(row))};
}

EdgeInstance largest_sum_at(std::size_t edge, std::int64_t beyond) {
    constexpr std::int64_t max_cost = INT64_MAX;
    return edge_instance(edge + 1, max_cost - static_cast<std::int64_t>(edge - 1) + beyond, 0, '1');
}

// An instance of `edge` '0' symbols whose smallest candidate, at the last, is min_cost - beyond:
// with cross_cost -K and switch_cost s, the cheapest way stays in state 1 and row i's cell 1 is
// s + i * cross_cost, for s = edge * K - 2^63 - beyond. K is the least for which 2 * s + 1 >
// cross_cost, so that with beyond 1 the sum p + 2 * s + 1 stays in range where p + cross_cost
// wraps, and decides the answer (the blocks, which take the smaller of the two, would not).
EdgeInstance smallest_sum_at(std::size_t edge, std::int64_t beyond) {
    // K * (2 * edge + 1) > 2^64 + 2 * beyond - 1, in 64 bits.
    const std::uint64_t all_ones = ~std::uint64_t{0};
    const std::uint64_t divisor = 2 * edge + 1;
    const auto extra = static_cast<std::uint64_t>(2 * beyond);
    const std::uint64_t k = all_ones / divisor + (all_ones % divisor + extra) / divisor + 1;
    const auto switch_cost =
        static_cast<std::int64_t>(edge * k - (std::uint64_t{1} << 63) - static_cast<std::uint64_t>(beyond));
    return edge_instance(edge, -static_cast<std::int64_t>(k), switch_cost, '0');
}

// Symbols split over reads of many sizes, the buffer still holding other bytes from the read
// before (a scan that looks past the bytes a read filled sees them), and tokens and white space
// that reach the read buffer's last byte or one byte past it (in the sanitize build a look one
// byte too far is a finding). With cross_cost 1 a token of kind-1 symbols costs one a symbol.
TEST(StreamcostRun, SymbolsSplitOverReads) {
    const std::string ones(3 << 20, '1');
    const std::string long_token = std::to_string(ones.size() + 1) + " 10 3 0" + ones;
    const std::string long_answer = std::to_string(1 + 3 + ones.size());
    // Where the range check's proof ends: at the first read's last symbol and the one before, and
    // in the second read (streamcost goes on from there with the row the first read reached);
    // always also where a check one symbol too loose would let one more block of 4 or 8 run over
    // the symbol whose sum wraps (the first read holds a multiple of 8 symbols).
    const std::size_t first_read = read_buffer_size - edge_header;
    const std::size_t before_block = first_read / 8 * 8 - 1;
    // clang-format off
    const EdgeInstance edges[] = {
        largest_sum_at(first_read - 1, 0), largest_sum_at(first_read - 1, 1), largest_sum_at(first_read, 0),
        largest_sum_at(first_read, 1),     largest_sum_at(before_block, 0),   largest_sum_at(first_read + 7, 0),
        smallest_sum_at(first_read, 0),    smallest_sum_at(first_read, 1),    smallest_sum_at(first_read + 8, 0),
        smallest_sum_at(first_read + 8, 1),
    };
    // clang-format on
    // clang-format off
    const SplitCase cases[] = {
        {"the largest sum max_cost, then a wrap at the first read's last symbol", edges[0].input, {}, edges[0].answer},
        {"the largest sum max_cost + 1 before the first read's last symbol", edges[1].input, {}, edges[1].answer},
        {"the largest sum max_cost at the first read's last symbol", edges[2].input, {}, edges[2].answer},
        {"the largest sum max_cost + 1 at the first read's last symbol", edges[3].input, {}, edges[3].answer},
        {"the largest sum max_cost before a block boundary of the first read", edges[4].input, {}, edges[4].answer},
        {"the largest sum max_cost before a block boundary of the second read", edges[5].input, {}, edges[5].answer},
        {"the smallest sum min_cost at the first read's last symbol", edges[6].input, {}, edges[6].answer},
        {"the smallest sum min_cost - 1 at the first read's last symbol", edges[7].input, {}, edges[7].answer},
        {"the smallest sum min_cost at a block boundary of the second read", edges[8].input, {}, edges[8].answer},
        {"the smallest sum min_cost - 1 at a block boundary of the second read", edges[9].input, {},
         edges[9].answer},
        {"earlier blanks behind four symbols", "8 3 1  " "0000" "0000\n", {7, 4, 5}, "8"},
        {"an earlier symbol behind four symbols", "10 3 1 00000" "1111" "0\n", {12, 4, 2}, "12"},
        {"one byte, then many", "9 2 2 " "0" "10101010 9", {6, 1, 5, 2, 1}, "13"},
        {"whole", long_token, {}, long_answer},
        {"64 KiB reads", long_token, {65536}, long_answer},
        {"reads of a prime size", long_token, {4093}, long_answer},
        {"reads of every size", long_token, {4093, 17, 65536, 1, 8, 7, 9, 300000}, long_answer},
        {"blanks up to the buffer's last byte", "1 1 1" + std::string(read_buffer_size - 5, ' ') + "0", {}, "1"},
        {"a token ending at the buffer's last byte", symbols_to_buffer_end(0, 7, '1'), {},
         std::to_string(read_buffer_size - 17)},
        {"a token ending one byte past the buffer", symbols_to_buffer_end(1, 7, '1'), {},
         std::to_string(read_buffer_size - 16)},
        // Control bytes below 0x21 make the scan look at each byte of a word.
        {"a token of control bytes ending at the buffer's last byte", symbols_to_buffer_end(0, 0, '\x01'), {},
         std::to_string(read_buffer_size - 16)},
        {"a token of control bytes ending one byte past the buffer", symbols_to_buffer_end(1, 0, '\x01'), {},
         std::to_string(read_buffer_size - 15)},
    };
    // clang-format on
    for (const SplitCase& c : cases) {
        MemoryInput input(c.input, {.reads = c.reads});
        expect_ended(run_on(solve, input), ExitStatus::success, c.answer, std::string(c.name));
    }
}

// A short token's message quotes its first 16 bytes as they came, however the reads cut them.
TEST(StreamcostRun, ShortTokenOverReads) {
    const std::string input = "100 1 1 0123456789abcdefghijKLMNOPQRST\n";
    const std::string message = "symbols: expected 100, found 30 in \"0123456789abcdef...\"";
    const std::vector<std::size_t> reads[] = {
        {28, 11},      // 20 bytes of the token, then the rest
        {24, 15},      // the first 16, then the rest
        {25, 14},      // 17, then the rest
        {18, 10, 11},  // 10, 10 and 10
        {12, 20, 7},   // 4, 20 and 6
        {1},           // a byte a read
    };
    for (const std::vector<std::size_t>& sizes : reads) {
        MemoryInput source(input, {.reads = sizes});
        expect_ended(run_on(solve, source), ExitStatus::failure, message,
                     "reads of " + std::to_string(sizes.front()) + ", " + std::to_string(sizes.back()));
    }
}

TEST(StreamcostRun, RejectedInputs) {
    const RunCase cases[] = {
        {"", "symbol_count: expected a number, found the end of the input"},
        {" \n\t", "symbol_count: expected a number, found the end of the input"},
        {"4 10", "switch_cost: expected a number, found the end of the input"},
        {"x 1 1 0", "symbol_count: expected a number, found \"x\""},
        {"1 + 1 0", "cross_cost: expected a number, found \"+\""},
        {"1 1 +-1 0", "switch_cost: expected a number, found \"+-1\""},
        {"1 1 --1 0", "switch_cost: expected a number, found \"--1\""},
        {"1 \x85 1 0", "cross_cost: expected a number, found \"\\x85\""},
        {"1 \x1f\x7f 1 0", "cross_cost: expected a number, found \"\\x1f\\x7f\""},
        {"1 ~! 1 0", "cross_cost: expected a number, found \"~!\""},
        {"1 \"\\! 1 0", "cross_cost: expected a number, found \"\\x22\\x5c!\""},
        {"1 1 abcdefghijklmnopqrstuvwxyz", "switch_cost: expected a number, found \"abcdefghijklmnop...\""},
        // Malformed text that runs straight into the end of the input.
        {"1 1 x", "switch_cost: expected a number, found \"x\""},
        {"1 1 -", "switch_cost: expected a number, found \"-\""},
        {"9223372036854775808 1 1", "symbol_count: out of the signed 64-bit range: \"9223372036854775808\""},
        {"0 -9223372036854775809 1", "cross_cost: out of the signed 64-bit range: \"-9223372036854775809\""},
        {"0 0 99999999999999999999999999999",
         "switch_cost: out of the signed 64-bit range: \"99999999999999999999999999...\""},
        {"-1 10 3 0", "symbol_count must not be negative: -1"},
        {"-9223372036854775808 10 3", "symbol_count must not be negative: -9223372036854775808"},
        {"5 10 3 010", "symbols: expected 5, found 3 in \"010\""},
        {"5 10 3 01 0", "symbols: expected 5, found 2 in \"01\""},
        {"17 10 3 0123456789abcdef", "symbols: expected 17, found 16 in \"0123456789abcdef\""},
        {"18 10 3 0123456789abcdef\"", "symbols: expected 18, found 17 in \"0123456789abcdef...\""},
        {"4 10 3 \"\\\x01", "symbols: expected 4, found 3 in \"\\x22\\x5c\\x01\""},
        {"5 10 3", "symbols: expected 5, found 0"},
        {"5 10 3   \n", "symbols: expected 5, found 0"},
        {"1000000000000000 10 3 0", "cannot allocate the table of 1000000000000001 rows"},
        {"4611686018427387904 10 3 0", "cannot allocate the table of 4611686018427387905 rows"},
        {"9223372036854775807 10 3 0", "cannot allocate the table of 9223372036854775808 rows"},
    };
    expect_each_ended_in_every_shape(cases, ExitStatus::failure);
}

TEST(StreamcostRun, FailedReadAtEveryPoint) {
    const std::string input = "4 10 3 0000";
    // A read that fails before the last needed byte ends the run; one after it is never made.
    for (std::size_t fail_at = 0; fail_at < input.size(); ++fail_at) {
        MemoryInput source(input, {.reads = {1}, .fail_at = fail_at, .error = EIO});
        const Outcome outcome = run_on(solve, source);
        EXPECT_EQ(outcome.status, status_of(ExitStatus::failure)) << "fail_at=" << fail_at;
        EXPECT_EQ(outcome.out, "") << "fail_at=" << fail_at;
        EXPECT_EQ(outcome.err, line("streamcost: cannot read standard input: Input/output error"))
            << "fail_at=" << fail_at;
    }
    MemoryInput after_symbols(input, {.reads = {1}, .fail_at = input.size(), .error = EIO});
    EXPECT_EQ(run_on(solve, after_symbols).out, line("4"));
}

struct InputEndCase {
    std::string_view name;
    std::string input;
    InputPlan plan;
    ExitStatus status;
    std::string_view out;  // the answer, or with a failure the message
};

// How reads that do not serve bytes end a run: a broken pipe is the end of the input, and a wait
// that fails after EAGAIN is a failed read.
TEST(StreamcostRun, InputThatStopsServing) {
    // clang-format off
    const InputEndCase cases[] = {
        {"broken pipe after the symbols", "4 10 3 0000", {.fail_at = 11, .error = EPIPE}, ExitStatus::success, "4"},
        {"broken pipe after a number", "0 5 7", {.fail_at = 5, .error = EPIPE}, ExitStatus::success, "0"},
        {"broken pipe inside the symbols", "4 10 3 0000", {.fail_at = 9, .error = EPIPE}, ExitStatus::failure,
         "symbols: expected 4, found 2 in \"00\""},
        {"broken pipe before a number", "4 10 3 0000", {.fail_at = 5, .error = EPIPE}, ExitStatus::failure,
         "switch_cost: expected a number, found the end of the input"},
        {"failed wait inside a number", "4 10 3 0000", {.fail_at = 3, .error = EAGAIN, .wait_error = EBADF},
         ExitStatus::failure, "cannot read standard input: Bad file descriptor"},
        {"failed wait inside the symbols", "4 10 3 0000",
         {.reads = {1}, .fail_at = 8, .error = EAGAIN, .wait_error = ENOMEM}, ExitStatus::failure,
         "cannot read standard input: Cannot allocate memory"},
        {"failed wait before anything", "4 10 3 0000", {.wait_error = EINVAL, .stutter = true}, ExitStatus::failure,
         "cannot read standard input: Invalid argument"},
    };
    // clang-format on
    for (const InputEndCase& c : cases) {
        MemoryInput input(c.input, c.plan);
        expect_ended(run_on(solve, input), c.status, c.out, std::string(c.name));
    }
}

struct OutputCase {
    std::string_view name;
    std::string input;
    OutputPlan plan;
    ExitStatus status;
    std::string_view out;      // the answer, or with a failure what reached standard output
    std::string_view failure;  // the error line, or empty
};

TEST(StreamcostRun, OutputFailures) {
    // clang-format off
    const OutputCase cases[] = {
        {"a full device", "4 10 3 0000", {.capacity = 0}, ExitStatus::failure, "",
         "cannot write standard output: No space left on device"},
        {"a device that takes one byte and is then full", "4 10 3 0000", {.capacity = 1}, ExitStatus::failure, "4",
         "cannot write standard output: No space left on device"},
        {"short writes are carried on until the whole line is out", "0 0 -9223372036854775808", {.max_write = 1},
         ExitStatus::success, "-9223372036854775808", ""},
        {"a device that takes nothing and says nothing", "4 10 3 0000", {.capacity = 0, .error = 0},
         ExitStatus::failure, "", "cannot write standard output: Input/output error"},
        {"a device that takes one byte, then nothing", "4 10 3 0000", {.capacity = 1, .error = 0},
         ExitStatus::failure, "4", "cannot write standard output: Input/output error"},
        {"a wait that fails", "4 10 3 0000", {.wait_error = EBADF, .stutter = true}, ExitStatus::failure, "",
         "cannot write standard output: Bad file descriptor"},
    };
    // clang-format on
    for (const OutputCase& c : cases) {
        MemoryInput input(c.input);
        const Outcome outcome = run_on(solve, input, MemoryOutput(c.plan));
        EXPECT_EQ(outcome.status, status_of(c.status)) << c.name;
        if (c.status == ExitStatus::success) {
            EXPECT_EQ(outcome.out, line(c.out)) << c.name;
        } else {
            EXPECT_EQ(outcome.out, c.out) << c.name;
        }
        EXPECT_EQ(outcome.err, c.failure.empty() ? "" : line("streamcost: " + std::string(c.failure))) << c.name;
        EXPECT_TRUE(outcome.kept_protocol) << c.name;
    }
}

struct CommandCase {
    std::vector<const char*> arguments;  // after the program's name
    std::size_t out_capacity;
    ExitStatus status;
    std::string_view out_start;  // what standard output begins with; empty: nothing at all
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
        const CommandOutcome outcome =
            run_command(&run_streamcost_program, "streamcost", c.arguments, "4 10 3 0000", c.out_capacity);
        EXPECT_EQ(outcome.read_input, c.arguments.empty()) << outcome.label;
        EXPECT_EQ(outcome.status, status_of(c.status)) << outcome.label;
        if (c.out_start.empty()) {
            EXPECT_EQ(outcome.out, "") << outcome.label;
        } else {
            EXPECT_EQ(outcome.out.substr(0, c.out_start.size()), c.out_start) << outcome.label;
        }
        EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err) << outcome.label;
        EXPECT_EQ(outcome.err.empty(), c.err.empty()) << outcome.label;
    }
}

// One rule for every quoted byte: each byte but white space (which would end the token) and NUL
// (which no argument holds) is shown alike in a refused argument and in a malformed number.
TEST(StreamcostRun, AnArgumentAndANumberQuoteEachByteAlike) {
    for (unsigned value = 1; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        if (streamcost::is_white_space(byte)) {
            continue;
        }
        const std::string text = std::string("x") + static_cast<char>(byte);
        const CommandOutcome refused =
            run_command(&run_streamcost_program, "streamcost", {text.c_str()}, "4 10 3 0000", never);
        const std::string argument_start = "streamcost: unexpected argument '";
        ASSERT_EQ(refused.err.substr(0, argument_start.size()), argument_start) << "byte " << value;
        const std::string shown_argument = refused.err.substr(
            argument_start.size(), refused.err.rfind('\'', refused.err.find('\n')) - argument_start.size());

        MemoryInput source("1 " + text + " 1 0");
        const std::string number_start = "streamcost: cross_cost: expected a number, found \"";
        const std::string number_error = run_on(solve, source).err;
        ASSERT_EQ(number_error.substr(0, number_start.size()), number_start) << "byte " << value;
        const std::string shown_number =
            number_error.substr(number_start.size(), number_error.rfind('"') - number_start.size());
        EXPECT_EQ(shown_argument, shown_number) << "byte " << value;
    }
}

// The sizes the program asked for its read buffer, and the most it is granted.
std::vector<std::size_t> requested_sizes;
std::size_t largest_granted = 0;

void* allocate_up_to_largest(std::size_t size) noexcept {
    requested_sizes.push_back(size);
    return size <= largest_granted ? streamcost::heap_allocate(size) : nullptr;
}

struct BufferCase {
    std::size_t largest_granted;
    std::vector<std::size_t> requested;  // in KiB
};

// With memory short the read buffer is halved until it can be had, down to 4 KiB; a long
// instance is answered through the smallest, and without even that the run fails before it reads.
TEST(StreamcostRun, ReadBufferShrinksWhenMemoryIsShort) {
    std::string symbols(100'000, '1');
    symbols[0] = '0';
    const std::string input = std::to_string(symbols.size()) + " 10 3\n" + symbols + "\n";
    const std::string answer = std::to_string(1 + 3 + (symbols.size() - 1));
    const BufferCase cases[] = {
        {std::size_t{1} << 20, {1024}},
        {(std::size_t{1} << 20) - 1, {1024, 512}},
        {std::size_t{64} << 10, {1024, 512, 256, 128, 64}},
        {std::size_t{4} << 10, {1024, 512, 256, 128, 64, 32, 16, 8, 4}},
    };
    for (const BufferCase& c : cases) {
        requested_sizes.clear();
        largest_granted = c.largest_granted;
        MemoryInput source(input);
        MemoryOutput output;
        MemoryOutput errors;
        EXPECT_EQ(streamcost::run_program({}, source, output, errors, &allocate_up_to_largest), ExitStatus::success)
            << "largest_granted=" << c.largest_granted;
        EXPECT_EQ(output.text, line(answer)) << "largest_granted=" << c.largest_granted;
        std::vector<std::size_t> requested;
        for (const std::size_t kib : c.requested) requested.push_back(kib << 10);
        EXPECT_EQ(requested_sizes, requested) << "largest_granted=" << c.largest_granted;
    }

    requested_sizes.clear();
    largest_granted = (std::size_t{4} << 10) - 1;
    MemoryInput source(input);
    MemoryOutput output;
    MemoryOutput errors;
    EXPECT_EQ(streamcost::run_program({}, source, output, errors, &allocate_up_to_largest), ExitStatus::failure);
    EXPECT_EQ(output.text, "");
    EXPECT_EQ(errors.text, line("streamcost: cannot allocate the read buffer"));
    EXPECT_EQ(source.consumed(), 0u);
    EXPECT_EQ(requested_sizes.back(), std::size_t{4} << 10);
}

struct MemoryEdgeCase {
    std::optional<std::uint64_t> memory_bytes;
    std::string_view failure;
};

// A run makes its table of symbol_count + 1 rows when the memory holds it, to the byte, and only
// then reads the symbols: here it finds one of the 262143 it needs.
TEST(StreamcostRun, TableUpToTheMemory) {
    constexpr std::uint64_t table_bytes = std::uint64_t{262144} * sizeof(costcore::CostRow);
    const MemoryEdgeCase cases[] = {
        {table_bytes - 1, "cannot allocate the table of 262144 rows"},
        {table_bytes, "symbols: expected 262143, found 1 in \"0\""},
        {table_bytes + 1, "symbols: expected 262143, found 1 in \"0\""},
        {std::nullopt, "symbols: expected 262143, found 1 in \"0\""},
    };
    unsigned char read_buffer[64];
    for (const MemoryEdgeCase& c : cases) {
        const std::string label = "memory_bytes=" + (c.memory_bytes ? std::to_string(*c.memory_bytes) : "unknown");
        MemoryInput source("262143 1 1 0\n");
        MemoryOutput output;
        MemoryOutput errors;
        EXPECT_EQ(streamcost::solve_instance(source, output, errors, read_buffer, c.memory_bytes), ExitStatus::failure)
            << label;
        EXPECT_EQ(output.text, "") << label;
        EXPECT_EQ(errors.text, line("streamcost: " + std::string(c.failure))) << label;
    }
}

}  // namespace
