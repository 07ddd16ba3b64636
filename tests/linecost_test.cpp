#include "linecost/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "in_process.hpp"
#include "linecost/exit_status.hpp"
#include "linecost/failure_report.hpp"
#include "linecost/number_syntax.hpp"
#include "report_shape.hpp"
#include "solvers.hpp"

namespace {

using costcore::Cost;
using linecost::ExitStatus;
using namespace testing_support;
using namespace std::string_literals;

constexpr Cost min_cost = std::numeric_limits<Cost>::min();
constexpr Cost max_cost = std::numeric_limits<Cost>::max();

// --- The number syntax --------------------------------------------------------------------

struct NumberCase {
    std::string_view run;
    std::optional<Cost> value;
};

TEST(NumberSyntax, Forms) {
    // clang-format off
    const NumberCase cases[] = {
        // Decimal, signs and leading zeros: a leading 0 names no base.
        {"0", 0}, {"123", 123}, {"+5", 5}, {"-5", -5}, {"-0", 0}, {"007", 7},
        {"00", 0}, {"010", 10}, {"-010", -10}, {"+010", 10}, {"0100", 100},
        {"00000000000000000000000000000000000009", 9},
        // The first and last digit of each base.
        {"09", 9}, {"%01", 1}, {"&07", 7}, {"$09", 9}, {"$af", 0xaf}, {"$AF", 0xaf}, {"0x9fF", 0x9ff},
        {"9223372036854775807", max_cost}, {"-9223372036854775808", min_cost},
        // Every base prefix, both cases of hex digits.
        {"$ff", 255}, {"$FF", 255}, {"xff", 255}, {"Xff", 255}, {"0xff", 255}, {"0XFF", 255},
        {"$aBcD", 0xabcd}, {"%101", 5}, {"&17", 15}, {"0x0", 0}, {"%0", 0}, {"&0", 0},
        {"+$1", 1}, {"-$1", -1}, {"-%11", -3}, {"-&10", -8},
        // With a prefix the digits may reach 2^64 - 1 and stand for their two's-complement value.
        {"$7FFFFFFFFFFFFFFF", max_cost}, {"$8000000000000000", min_cost},
        {"$FFFFFFFFFFFFFFFF", -1}, {"-$FFFFFFFFFFFFFFFF", 1}, {"-$8000000000000000", min_cost},
        {"0x000000000000000000000001", 1},
        {"%1111111111111111111111111111111111111111111111111111111111111111", -1},
        {"&1777777777777777777777", -1},
        // Not one integer.
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt},
        {"--1", std::nullopt}, {"++1", std::nullopt}, {"$", std::nullopt}, {"x", std::nullopt},
        {"X", std::nullopt}, {"0x", std::nullopt}, {"%", std::nullopt}, {"&", std::nullopt},
        {"-$", std::nullopt}, {"3x", std::nullopt}, {"12a", std::nullopt}, {"1.5", std::nullopt},
        {"1e5", std::nullopt}, {"0b1", std::nullopt}, {"$-1", std::nullopt}, {"0x-1", std::nullopt},
        {"0x$1", std::nullopt}, {"$$1", std::nullopt}, {"\x7f" "1", std::nullopt},
        // Each base's first bad digit.
        {"%2", std::nullopt}, {"&8", std::nullopt}, {"$g", std::nullopt}, {"$G", std::nullopt},
        {"1a", std::nullopt}, {"%12", std::nullopt}, {"&78", std::nullopt},
        // Out of range.
        {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
        {"18446744073709551616", std::nullopt}, {"$10000000000000000", std::nullopt},
        {"%10000000000000000000000000000000000000000000000000000000000000000", std::nullopt},
        {"&2000000000000000000000", std::nullopt},
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        EXPECT_EQ(linecost::parse_number(c.run), c.value) << "run=\"" << c.run << "\"";
    }
}

struct DigitBaseCase {
    std::string_view prefix;
    std::string_view not_digits;  // the bytes just outside the base's digit ranges
};

// Every byte just outside a digit range ends the run's integer, in every base, at the start and
// after a digit: '/' and ':' around 0-9, '@' and 'G' around A-F, '`' and 'g' around a-f, and the
// next digit for binary and octal. Inside a range, every digit counts (Forms).
TEST(NumberSyntax, BytesJustOutsideTheDigits) {
    // clang-format off
    const DigitBaseCase bases[] = {
        {"", "/:@G`gAaFf"}, {"-", "/:@G`gAaFf"}, {"%", "/:@G`g2"}, {"&", "/:@G`g8"},
        {"$", "/:@G`g"}, {"x", "/:@G`g"}, {"-0x", "/:@G`g"},
    };
    // clang-format on
    for (const DigitBaseCase& base : bases) {
        for (const char c : base.not_digits) {
            for (const std::string& run : {std::string(base.prefix) + c, std::string(base.prefix) + "1" + c,
                                           std::string(base.prefix) + c + "1"}) {
                EXPECT_EQ(linecost::parse_number(run), std::nullopt) << "run=\"" << run << "\"";
            }
        }
    }
}

// A failed read's own error number is the status, but for the statuses of other failures and
// the numbers an exit status cannot hold.
struct ReadStatusCase {
    int error;
    ExitStatus status;
};

TEST(LinecostExitStatus, ReadFailureStatus) {
    const auto own = [](int error) { return static_cast<ExitStatus>(error); };
    // clang-format off
    const ReadStatusCase cases[] = {
        {-1, ExitStatus::read_error}, {0, ExitStatus::read_error}, {1, own(1)},
        {2, ExitStatus::read_error}, {3, own(3)}, {99, own(99)},
        {100, ExitStatus::read_error}, {101, ExitStatus::read_error}, {102, own(102)},
        {105, own(105)}, {106, ExitStatus::read_error}, {107, own(107)},
        {200, own(200)}, {201, ExitStatus::read_error}, {202, own(202)},
        {254, own(254)}, {255, own(255)}, {256, ExitStatus::read_error},
        {std::numeric_limits<int>::max(), ExitStatus::read_error},
        {std::numeric_limits<int>::min(), ExitStatus::read_error},
    };
    // clang-format on
    for (const ReadStatusCase& c : cases) {
        EXPECT_EQ(linecost::read_failure_status(c.error), c.status) << "error=" << c.error;
    }
}

// --- Whole runs over memory ---------------------------------------------------------------

constexpr SolveInstance* solve = &solve_with_linecost;

using linecost::input_buffer_size;

void expect_report(const std::string& err, int code, const std::string& label) {
    EXPECT_TRUE(testing_support::is_runtime_error_report(err, code, common::line_end))
        << label << ": report \"" << err << "\"";
}

// The run ended with `status`, calling its streams as a descriptor allows: with 0, the answer line
// and nothing on the error stream; with any other, nothing on standard output and the report.
void expect_ended(const Outcome& outcome, int status, std::string_view answer, const std::string& label) {
    EXPECT_EQ(outcome.status, status) << label;
    EXPECT_TRUE(outcome.kept_protocol) << label;
    if (status == 0) {
        EXPECT_EQ(outcome.out, line(answer)) << label;
        EXPECT_EQ(outcome.err, "") << label;
    } else {
        EXPECT_EQ(outcome.out, "") << label;
        expect_report(outcome.err, status, label);
    }
}

// How a run ends: with its answer, or stopped with a status and the report.
struct RunEnd {
    int code;
    std::string_view answer;  // with code 0
};

constexpr RunEnd answers(std::string_view answer) { return {0, answer}; }
constexpr RunEnd stops(int code) { return {code, {}}; }

struct RunCase {
    std::string input;
    RunEnd end;
};

TEST(LinecostRun, Instances) {
    const std::string zeros_254(254, '0');
    // clang-format off
    const RunCase cases[] = {
        {"4 10 3\n0000\n", answers("4")},
        {"3 2 5\n010\n", answers("4")},
        // The rest of the first line is discarded; only the first symbol_count symbols count.
        {"2 10 3 more text\n0011\n", answers("2")},
        {"2 10 3 9 9 9\n0011\n", answers("2")},
        // Every byte of the symbol line is a symbol, blanks and NULs too.
        {"4 10 3\n00 00\n", answers("10")},
        {"4 100 2\n\x00 \t\x80\n"s, answers("6")},
        {"4 10 3\n00000000\n", answers("4")},
        // Numbers may stand on later lines; every byte up to 0x20 but 0x1A is skipped.
        {"4\n10\n3\n0000\n", answers("4")},
        {"\x00" "4\x01\x02 10\x1f 3\n0000\n"s, answers("4")},
        {"%100 10 3\n0000\n", answers("4")},
        {"$4 xA 0X3\n0000\n", answers("4")},
        // Line ends: LF, CR LF, a lone CR; none at all at the end.
        {"4 10 3\r\n0000\r\n", answers("4")},
        {"4 10 3\r0000\r", answers("4")},
        {"2 10 3\n00\r11\n", answers("2")},
        {"4 10 3\n0000", answers("4")},
        {"0 5 7\n\n", answers("0")},
        {"0 5 7", answers("0")},
        // After skipped bytes the true end of the input reads as 0.
        {"0 5 ", answers("0")},
        {"0 5 -7 ", answers("-7")},
        // The end mark: never consumed, nothing after it is read.
        {"3 10 3\n000\x1a" "1", answers("3")},
        {"0 5 7\x1a", answers("0")},
        {"0 5 7 junk\x1a\nmore", answers("0")},
        {"1 5 2\n\x1a" "0\n", stops(201)},
        {"0 5 \x1a", stops(106)},
        {"0 5\x1a", stops(106)},
        {"\x1a", stops(106)},
        // A number's run is cut after 255 bytes and the rest read as the next item.
        {zeros_254 + "4 10 3\n1111\n", answers("7")},
        {zeros_254 + "41 3\n1111\n", answers("4")},
        {"0 0 " + zeros_254 + "0-5\n\n", answers("0")},
        // Values at the edges, and wrapping sums.
        {"0 0 -9223372036854775808\n\n", answers("-9223372036854775808")},
        {"0 0 $FFFFFFFFFFFFFFFF\n\n", answers("-1")},
        {"0 0 -$8000000000000000\n\n", answers("-9223372036854775808")},
        {"1 4611686018427387904 4611686018427387904\n0\n", answers("-9223372036854775808")},
        // Malformed numbers and a missing one.
        {"", stops(106)},
        {"\n\n", stops(106)},
        {"2 10 3x\n0000\n", stops(106)},
        {"0 5", stops(106)},
        {"\x7f" "4 10 3\n0000\n", stops(106)},
        {"+ 1 1\n\n", stops(106)},
        {"1 1 x", stops(106)},  // malformed text running straight into the end of the input
        {"1 1 $", stops(106)},
        {"9223372036854775808 1 1\n\n", stops(106)},
        {"0 0 $10000000000000000\n\n", stops(106)},
        // symbol_count outside the table, or more than the line holds.
        {"5 10 3\n0000\n", stops(201)},
        {"4 10 3\r\r0000\n", stops(201)},
        {"-1 1 1\n\n", stops(201)},
        {"100001 1 1\n0\n", stops(201)},
        {"$7FFFFFFFFFFFFFFF 1 1\n0\n", stops(201)},
    };
    // clang-format on
    // The streams in every shape: among them one byte at a time, so that every item crosses a
    // buffer boundary, and every call interrupted or not ready first.
    for (const RunCase& c : cases) {
        run_in_every_shape(solve, c.input, [&](const Outcome& outcome, const std::string& label) {
            expect_ended(outcome, c.end.code, c.end.answer, label);
        });
    }
}

TEST(LinecostRun, FullTable) {
    const std::string symbols(100'000, '1');
    MemoryInput input("100000 10 3\n" + symbols + "\n");
    EXPECT_EQ(run_on(solve, input).out, line("100003"));
}

// A first line padded with blanks to `length` bytes, its line end included.
std::string first_line(std::string numbers, std::size_t length) {
    numbers.resize(length - 1, ' ');
    return numbers + "\n";
}

struct BufferEdgeCase {
    std::string_view name;
    std::string input;
    std::string_view answer;
};

// Scans and skips that reach the input buffer's last byte, or one byte past it, with whole reads:
// in the sanitize build a look one byte too far is a finding. The symbol lines start 129 bytes
// in, so that what a wide scan has left in the buffer at its end is one byte short of a whole
// step of every width.
TEST(LinecostRun, ScansStopAtTheBufferEnd) {
    const std::size_t room = input_buffer_size - 129;
    // clang-format off
    const BufferEdgeCase cases[] = {
        {"a line end at the buffer's last byte", first_line("3 1 1", 129) + std::string(room - 1, 'x') + "\n", "3"},
        {"a line end one byte past the buffer", first_line("3 1 1", 129) + std::string(room, 'x') + "\n", "3"},
        {"an end mark at the buffer's last byte", first_line("3 1 1", 129) + std::string(room - 1, 'x') + "\x1a",
         "3"},
        {"the rest of line 1 up to the buffer's last byte",
         "2 1 1 " + std::string(input_buffer_size - 7, 'j') + "\n00\n", "2"},
        {"the rest of line 1 one byte past the buffer", "2 1 1 " + std::string(input_buffer_size - 6, 'j') + "\n00\n",
         "2"},
        {"separators up to the buffer's last byte", "0 5" + std::string(input_buffer_size - 3, ' ') + "7\n\n", "0"},
        {"numbers around the buffer's last byte", std::string(input_buffer_size - 4, ' ') + "0 5 7\n\n", "0"},
    };
    // clang-format on
    for (const BufferEdgeCase& c : cases) {
        MemoryInput input(c.input);
        const Outcome outcome = run_on(solve, input);
        EXPECT_EQ(outcome.status, 0) << c.name;
        EXPECT_EQ(outcome.out, line(c.answer)) << c.name;
        EXPECT_EQ(outcome.err, "") << c.name;
    }
}

TEST(LinecostRun, NothingIsReadPastTheEndMark) {
    const std::string input =
        "3 10 3\n000\x1a"
        "111";
    MemoryInput source(input, {.reads = {1}});
    EXPECT_EQ(run_on(solve, source).out, line("3"));
    EXPECT_EQ(source.consumed(), input.find('\x1a') + 1) << "the mark itself is seen, nothing after it";
}

// The end of the input is read once, wherever it comes: on a terminal each read of it would wait
// for another end. A run whose last line has its line end never reads it.
TEST(LinecostRun, TheEndIsReadOnce) {
    for (const char* text : {"", "0 5", "0 5 ", "1 1 x", "4 10 3\n0000"}) {
        EXPECT_EQ(ends_read(solve, text), 1u) << "input=\"" << text << "\"";
    }
    EXPECT_EQ(ends_read(solve, "4 10 3\n0000\n"), 0u);
}

struct ReadFailureCase {
    std::string input;
    InputPlan plan;
    int status;
    std::string_view answer;  // with status 0
};

TEST(LinecostRun, FailedReads) {
    // "4 10 3\n0000\n" served a byte a read: where the read fails decides the status.
    const std::string input = "4 10 3\n0000\n";
    const auto at = [](std::size_t fail_at, int error) {
        return InputPlan{.reads = {1}, .fail_at = fail_at, .error = error};
    };
    // clang-format off
    const ReadFailureCase cases[] = {
        {input, at(0, EIO), 106, ""},  // where the first number should begin, nothing skipped
        {input, at(0, EISDIR), 106, ""},
        {input, at(1, EIO), EIO, ""},   // inside the first number
        {input, at(2, EIO), EIO, ""},   // after the blank before the second number
        {input, at(3, EIO), EIO, ""},
        {input, at(5, EIO), EIO, ""},
        {input, at(6, EIO), EIO, ""},   // inside the third number
        {input, at(7, EIO), EIO, ""},   // at the start of the symbol line
        {input, at(9, EIO), EIO, ""},   // inside the symbol line
        {input, at(11, EIO), EIO, ""},  // at the symbol line's end
        {input, at(11, 106), 100, ""},  // error numbers that would read as another status
        {input, at(11, 2), 100, ""},
        {input, at(11, 101), 100, ""},
        {input, at(11, 201), 100, ""},
        {input, at(11, 300), 100, ""},
        {input, at(11, 1), 1, ""},  // the edges of the statuses an error number stands as
        {input, at(11, 255), 255, ""},
        {input, at(11, 256), 100, ""},
        {input, at(11, 100), 100, ""},
        {input, at(input.size(), EIO), 0, "4"},  // never reached
        // While the rest of line 1 is discarded.
        {"4 10 3 junk\n0000\n", at(8, EIO), EIO, ""},
        {"4 10 3 junk\n0000\n", at(8, EISDIR), EISDIR, ""},
        {"4 10 3 junk\r\n0000\n", at(12, EIO), EIO, ""},  // after the CR that ends line 1
        // While the line end is consumed: after the CR of a CR LF.
        {"4 10 3\n0000\r\n", at(12, EIO), EIO, ""},
        // A broken pipe is the end of the input.
        {input, at(11, EPIPE), 0, "4"},
        {"0 5 ", at(4, EPIPE), 0, "0"},
        {"0 5 7\n", at(5, EPIPE), 0, "0"},
        {input, at(0, EPIPE), 106, ""},
        {input, at(9, EPIPE), 201, ""},
        // A wait that fails after EAGAIN is a failed read.
        {input, {.fail_at = 1, .error = EAGAIN, .wait_error = EBADF}, EBADF, ""},
        {input, {.reads = {1}, .fail_at = 9, .error = EAGAIN, .wait_error = ENOMEM}, ENOMEM, ""},
        {input, {.wait_error = ENOMEM, .stutter = true}, 106, ""},
        {input, {.fail_at = 0, .error = EAGAIN, .wait_error = EBADF}, 106, ""},
    };
    // clang-format on
    for (const ReadFailureCase& c : cases) {
        const std::string label = "input=\"" + c.input + "\" fail_at=" + std::to_string(c.plan.fail_at) +
                                  " error=" + std::to_string(c.plan.error) +
                                  " wait_error=" + std::to_string(c.plan.wait_error);
        MemoryInput source(c.input, c.plan);
        expect_ended(run_on(solve, source), c.status, c.answer, label);
    }
}

struct WriteCase {
    std::string_view name;
    OutputPlan plan;
    int status;
    std::string_view out;  // what reached standard output
};

TEST(LinecostRun, FailedWrites) {
    const WriteCase cases[] = {
        {"a full device", {.capacity = 0}, 101, ""},
        {"a device that takes one byte and is then full", {.capacity = 1}, 101, "-"},
        {"a device that takes the number but not the line end", {.capacity = 2}, 101, "-5"},
        {"a device that takes nothing and says nothing", {.capacity = 0, .error = 0}, 101, ""},
        {"a device that takes two bytes, then nothing", {.capacity = 2, .error = 0}, 101, "-5"},
        {"a wait that fails", {.wait_error = EBADF, .stutter = true}, 101, ""},
        {"short writes are carried on", {.max_write = 1}, 0, "-5"},
    };
    for (const WriteCase& c : cases) {
        MemoryInput input("0 0 -5\n\n");
        const Outcome outcome = run_on(solve, input, MemoryOutput(c.plan));
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_TRUE(outcome.kept_protocol) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(outcome.out, line(c.out)) << c.name;
        } else {
            EXPECT_EQ(outcome.out, c.out) << c.name;
            expect_report(outcome.err, c.status, std::string(c.name));
        }
    }
}

struct CommandCase {
    std::vector<const char*> arguments;  // after the program's name
    std::size_t out_capacity;
    int code;
    std::string_view out_start;  // what standard output begins with; empty: nothing at all
};

// The text --help and --version ask for is written like the answer: a failed write stops with
// 101 and the report. An unexpected argument is no failed read or write: code 2, and no report.
// Only a run without arguments reads the input.
TEST(LinecostRun, CommandLines) {
    const CommandCase cases[] = {
        {{}, never, 0, "4"},
        {{"--help"}, never, 0, "Usage: linecost "},
        {{"--help"}, 0, 101, ""},
        {{"--help"}, 20, 101, "Usage: linecost "},
        {{"--version"}, never, 0, "linecost (costtools) "},
        {{"--version"}, 0, 101, ""},
        {{"x"}, never, 2, ""},
        {{"x"}, 0, 2, ""},
    };
    for (const CommandCase& c : cases) {
        const CommandOutcome outcome =
            run_command(&run_linecost_program, "linecost", c.arguments, "4 10 3\n0000\n", c.out_capacity);
        EXPECT_EQ(outcome.status, c.code) << outcome.label;
        if (c.out_start.empty()) {
            EXPECT_EQ(outcome.out, "") << outcome.label;
        } else {
            EXPECT_EQ(outcome.out.substr(0, c.out_start.size()), c.out_start) << outcome.label;
        }
        if (c.code == 101) {
            expect_report(outcome.err, 101, outcome.label);
        } else if (c.code == 2) {
            EXPECT_EQ(outcome.err.rfind("linecost: unexpected argument 'x'", 0), 0u)
                << outcome.label << ": " << outcome.err;
        } else {
            EXPECT_EQ(outcome.err, "") << outcome.label;
        }
        EXPECT_EQ(outcome.read_input, c.arguments.empty()) << outcome.label;
    }
}

TEST(LinecostRun, ReportNamesTheFailedCheck) {
    const auto report_for = [](std::string_view text) {
        MemoryInput input{std::string(text)};
        return run_on(solve, input).err;
    };
    // Where the report's heading says the run stopped.
    const auto location = [](const std::string& report) {
        const std::size_t at = report.find(" at $");
        return at == std::string::npos ? std::string() : report.substr(at + 5, 8);
    };
    // The same failure gives the same report in every run; another check gives another location.
    EXPECT_EQ(report_for("1 x 1\n"), report_for("1 y 1\n"));
    EXPECT_NE(location(report_for("1 x 1\n")), "");
    EXPECT_NE(location(report_for("1 x 1\n")), location(report_for("5 1 1\n0\n")));
    EXPECT_NE(location(report_for("1 x 1\n")), location(report_for("1 1 x\n")));

    // A read failing while line 1 is discarded, in its text or at its line end, stops the run at
    // that check, not at the next read.
    const auto failed_read_report = [](std::string_view text, std::size_t fail_at) {
        MemoryInput input(std::string(text), {.reads = {1}, .fail_at = fail_at});
        return run_on(solve, input).err;
    };
    const std::string in_discard = failed_read_report("4 10 3 junk\n0000\n", 8);
    EXPECT_EQ(failed_read_report("4 10 3 junk\r\n0000\n", 12), in_discard);
    EXPECT_NE(location(failed_read_report("4 10 3 junk\n0000\n", 14)), location(in_discard));
}

// --- The runtime error report ------------------------------------------------------------

// Distinct addresses in this program's image, to stand for a failed check and its callers.
const char places[16] = {};

std::string location_line(const void* address) {
    char text[16];
    std::snprintf(text, sizeof text, "  $%08X", static_cast<unsigned>(linecost::image_offset(address)));
    return line(text);
}

// The location twice, then one line for each traced call, innermost first; calls beyond the
// trail's capacity were not kept and have no line.
TEST(FailureReport, ALineForEachTracedCall) {
    for (const std::size_t depth : {std::size_t{0}, std::size_t{1}, std::size_t{3}, linecost::CallTrail::capacity,
                                    linecost::CallTrail::capacity + 1, linecost::CallTrail::capacity + 4}) {
        linecost::Failure failure{ExitStatus::range_error, &places[0], {}};
        for (std::size_t i = 0; i < std::min(depth, linecost::CallTrail::capacity); ++i) {
            failure.trail.calls[i] = &places[i + 1];
        }
        failure.trail.depth = depth;
        std::string expected = "Runtime error 201 at $" + location_line(&places[0]).substr(3);
        expected += location_line(&places[0]);
        for (std::size_t i = std::min(depth, linecost::CallTrail::capacity); i-- != 0;) {
            expected += location_line(&places[i + 1]);
        }
        expected += line("");
        EXPECT_EQ(linecost::format_report(failure).view(), expected) << "depth=" << depth;
    }
}

}  // namespace
