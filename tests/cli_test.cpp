// The built programs, run as processes: standard streams, devices, pipes, terminals, limits and
// arguments. Each table is a suite of tests, one a row, named "Cli/TABLE.Run/PROGRAM_ROW"; each
// row is one run, checked whole by expect_case (support/cli_cases.hpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli_cases.hpp"
#include "costcore/recurrence.hpp"
#include "page_diagnostics.hpp"
#include "process.hpp"
#include "streamcost/run.hpp"

namespace {

using testing_support::answer;
using testing_support::CliCase;
using testing_support::CliRows;
using testing_support::expect_case;
using testing_support::failure;
using testing_support::failure_line;
using testing_support::FileAtLimit;
using testing_support::in_pieces;
using testing_support::LimitedFile;
using testing_support::LinuxStreamRows;
using testing_support::ExpectedRun;
using testing_support::ProcessOptions;
using testing_support::refused;
using testing_support::report;
using testing_support::row_name;
using testing_support::typed;

constexpr auto streamcost = testing_support::Program::streamcost;
constexpr auto linecost = testing_support::Program::linecost;

std::vector<CliCase> instance_rows() {
    // clang-format off
    return {
        {"one line", streamcost, "4 10 3 0000\n", answer("4")},
        {"one token a line", streamcost, "4\n10\n3\n0000\n", answer("4")},
        {"CR LF line ends", streamcost, "4\r\n10\r\n3\r\n0000\r\n", answer("4")},
        // On Windows a C runtime in text mode would take 0x1A for the end of the input.
        {"0x1A is a symbol", streamcost, "2 10 3 \x1a" "0\n", answer("8")},
        {"no symbol token", streamcost, "0 5 7", answer("0")},
        {"negative answer", streamcost, "0 5 -7\n", answer("-7")},
        {"malformed number", streamcost, "1 x 1 0\n",
         failure_line(1, "streamcost: cross_cost: expected a number, found \"x\"")},
        {"negative count", streamcost, "-1 1 1 0\n", failure_line(1, "streamcost: symbol_count must not be negative: -1")},
        {"short token", streamcost, "5 1 1 01\n", failure_line(1, "streamcost: symbols: expected 5, found 2 in \"01\"")},
        // A number ends at the first byte that cannot continue it, and the token goes on as the next.
        {"a decimal point ends a number", streamcost, "4 10 3.0 0000\n",
         failure_line(1, "streamcost: symbols: expected 4, found 2 in \".0\"")},
        {"a hexadecimal prefix ends a number", streamcost, "2 10 0x3 11\n", answer("2")},
        {"a hexadecimal symbol_count", streamcost, "0x4 10 3 0000\n",
         failure_line(1, "streamcost: cross_cost: expected a number, found \"x4\"")},
        {"a short token of 16 bytes", streamcost, "17 1 1 0123456789abcde\"\n",
         failure_line(1, "streamcost: symbols: expected 17, found 16 in \"0123456789abcde\\x22\"")},
        {"a short token of 17 bytes is cut", streamcost, "18 1 1 0123456789abcdef0\n",
         failure_line(1, "streamcost: symbols: expected 18, found 17 in \"0123456789abcdef...\"")},
        {"absurd table", streamcost, "1000000000000000 1 1 0\n",
         failure_line(1, "streamcost: cannot allocate the table of 1000000000000001 rows")},
        {"table beyond memory", streamcost, "4611686018427387903 1 1 0\n",
         failure_line(1, "streamcost: cannot allocate the table of 4611686018427387904 rows")},

        {"two lines", linecost, "4 10 3\n0000\n", answer("4")},
        {"text after the numbers", linecost, "2 10 3 and more\n0011\n", answer("2")},
        {"binary prefix", linecost, "%100 10 3\n0000\n", answer("4")},
        {"blank is a symbol", linecost, "4 10 3\n00 00\n", answer("10")},
        {"CR LF line ends", linecost, "4 10 3\r\n0000\r\n", answer("4")},
        {"lone CR", linecost, "2 10 3\n00\r11\n", answer("2")},
        // Read as text, CR LF would turn into LF and this would become a valid instance.
        {"CR LF is two bytes", linecost, "1 5 2\r\r\n0\n", report(201)},
        {"end mark after the symbols", linecost, "3 10 3\n000\x1a" "1", answer("3")},
        {"skipped then the end", linecost, "0 5 ", answer("0")},
        {"stray byte", linecost, "2 10 3x\n", report(106)},
        {"end right after a number", linecost, "0 5", report(106)},
        {"end mark after a blank", linecost, "0 5 \x1a", report(106)},
        {"empty input", linecost, "", report(106)},
        {"beyond the table", linecost, "100001 1 1\n0\n", report(201)},
        {"negative count", linecost, "-1 1 1\n\n", report(201)},
        {"short line", linecost, "5 1 1\n0000\n", report(201)},
        // The symbols on the line of the numbers are the rest of line 1, and the symbol line is empty.
        {"input of one line", linecost, "3 2 5 010\n", report(201)},
        {"a number led by 0 is decimal", linecost, "1 010 100\n1\n", answer("10")},
        {"a byte between the digits and the letters", linecost, "0 0 -1@\n\n", report(106)},
    };
    // clang-format on
}

class Instances : public CliRows {};
TEST_P(Instances, Run) { expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cli, Instances, testing::ValuesIn(instance_rows()), row_name);

// A first line for linecost of `length` bytes, its line end the last: symbol_count, then blanks.
std::string padded_first_line(std::size_t symbol_count, std::size_t length) {
    std::string first = std::to_string(symbol_count) + " 1 1";
    first.resize(length - 1, ' ');
    return first + "\n";
}

// linecost's symbol line in a read shorter than a step of a line scan (16 and 64 bytes with
// SSE2, 32 and 128 with AVX2), after a first line as long as the step, and its line end in a
// read of its own: a step that ran past the read would find the stale line end of the first line
// and take the line for longer than it is.
std::vector<CliCase> stale_byte_rows() {
    std::vector<CliCase> rows;
    for (const std::size_t width : {std::size_t{16}, std::size_t{32}, std::size_t{64}, std::size_t{128}}) {
        for (const std::size_t symbols : {width / 2, width - 2}) {
            rows.push_back(
                {std::to_string(symbols) + " symbols after a first line of " + std::to_string(width) + " bytes",
                 linecost, "", report(201),
                 in_pieces({padded_first_line(symbols + 1, width), std::string(symbols, '0'), "\n"})});
        }
    }
    return rows;
}

// Each piece is a read of its own, most of them shorter than the one before: what a longer read
// left in the buffer must never be taken for input, and a token or a line end may stand across
// two reads.
std::vector<CliCase> input_in_pieces_rows() {
    const ExpectedRun short_token_failure =
        failure_line(1, "streamcost: symbols: expected 100, found 30 in \"0123456789abcdef...\"");
    std::vector<CliCase> rows = {
        {"white space, then the symbols in two reads", streamcost, "", answer("8"),
         in_pieces({"8 3 1  ", "0000", "0000\n"})},
        {"a number and the symbols cut between reads", streamcost, "", answer("4"),
         in_pieces({"4 1", "0 3 00", "00\n"})},
        {"a number and the symbol line cut between reads", linecost, "", answer("4"),
         in_pieces({"4 1", "0 3\n00", "00\n"})},
        {"CR LF cut between reads", linecost, "", answer("2"), in_pieces({"2 10 3\r", "\n00\r", "\n"})},
        {"20 symbols after a first line of 26 bytes", linecost, "", report(201),
         in_pieces({"22 1 1" + std::string(19, ' ') + "\n", std::string(20, '0'), "\n"})},
        {"a short token in two reads", streamcost, "", short_token_failure,
         in_pieces({"100 1 1 0123456789abcdefghij", "KLMNOPQRST\n"})},
        {"a short token in three reads", streamcost, "", short_token_failure,
         in_pieces({"100 1 1 0123456789", "abcdefghij", "KLMNOPQRST\n"})},
        // A read shorter than the blanks of the read before, with a control byte in its last
        // whole 64-byte step: a scan that looked past the read's bytes there would find a stale blank.
        {"white space left by a longer read, beside a control byte", streamcost, "", answer("103"),
         in_pieces({std::string(66, ' ') + "100 10 3 ", "\x01" + std::string(67, '1'), std::string(32, '1') + "\n"})},
    };
    const std::vector<CliCase> stale = stale_byte_rows();
    rows.insert(rows.end(), stale.begin(), stale.end());
    return rows;
}

class InputInPieces : public CliRows {};
TEST_P(InputInPieces, Run) { expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cli, InputInPieces, testing::ValuesIn(input_in_pieces_rows()), row_name);

ProcessOptions endless(char byte) {
    ProcessOptions options;
    options.input = testing_support::PipeInput{.after = testing_support::PipeInput::Endless{byte}};
    options.timeout_seconds = 20;
    return options;
}

ProcessOptions from_file() {
    ProcessOptions options;
    options.input = testing_support::FileInput{};
    return options;
}

std::string ten_million_symbols() { return "10000000 10 3\n" + std::string(10'000'000, '0') + "\n"; }

std::string forty_million_symbols() {
    std::string long_line(40'000'000, '1');
    long_line[0] = '0';
    return "100000 10 3\n" + long_line + "\n";
}

std::string white_space_to_the_read_buffer_end() {
    return "1 1 1" + std::string(streamcost::largest_read_buffer - 5, ' ') + "0";
}

// A row whose input `make` makes when it runs.
CliCase made_when_run(CliCase row, std::string (*make)()) {
    row.make_input = make;
    return row;
}

std::vector<CliCase> large_input_rows() {
    return {
        // Nothing after the symbols that are used is read.
        {"answers before an endless input ends", streamcost, "3 2 5 010", answer("4"), endless('1')},
        {"answers before an endless input ends", linecost, "3 2 5\n010\n", answer("4"), endless('1')},
        made_when_run({"ten million symbols through a pipe", streamcost, "", answer("10000000")}, &ten_million_symbols),
        // The program keeps what the table can use of the line and reads the rest.
        made_when_run({"forty million symbols on the line", linecost, "", answer("100003")}, &forty_million_symbols),
        // One read takes all the 1 MiB read buffer can: a white-space run that fills it to its
        // last byte, and the symbol in the next read.
        made_when_run({"white space to the end of the read buffer", streamcost, "", answer("1"), from_file()},
                      &white_space_to_the_read_buffer_end),
    };
}

class LargeInputs : public CliRows {};
TEST_P(LargeInputs, Run) { expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cli, LargeInputs, testing::ValuesIn(large_input_rows()), row_name);

// A row of StreamStates: one state of the streams, the same input for both programs, and what
// each must do.
struct StreamStateCase {
    std::string_view name;
    ProcessOptions options;
    std::string input;
    ExpectedRun streamcost;
    ExpectedRun linecost;
    FileAtLimit file{};
};

// Each row as a row of each program.
std::vector<CliCase> in_both(const std::vector<StreamStateCase>& rows) {
    std::vector<CliCase> cases;
    for (const StreamStateCase& row : rows) {
        cases.push_back({std::string(row.name), streamcost, row.input, row.streamcost, row.options, row.file});
        cases.push_back({std::string(row.name), linecost, row.input, row.linecost, row.options, row.file});
    }
    return cases;
}

const std::string answered = "4 10 3\n0000\n";  // both programs answer 4
const std::string malformed = "1 x 1 0\n";      // both fail at the second number

// Standard streams in every state a caller can leave them in. A failed write or read ends the
// run with its status and its failure line or report (when standard error can take it), never a
// signal; a stream that is not ready is waited for.
std::vector<CliCase> stream_state_rows() {
    ProcessOptions full_device;
    full_device.stdout_path = "/dev/full";
    ProcessOptions closed_pipe;
    closed_pipe.close_stdout = true;
    ProcessOptions directory;
    directory.input = testing_support::PathInput{"/"};
    const ProcessOptions slow_input = testing_support::slow_nonblocking_input();
    const ProcessOptions full_output = testing_support::full_nonblocking_output();
    // The input comes after a wait and then ends: the end is a read of nothing, no stream that
    // is not ready, and streamcost must see it to know that the 7 has ended.
    ProcessOptions ends_after_wait;
    ends_after_wait.input = testing_support::PipeInput{.pause_ms = 300, .nonblocking = true};
    ends_after_wait.timeout_seconds = 20;

    const std::string too_large = "streamcost: cannot write standard output: File too large";
    // clang-format off
    return in_both({
        {"full device", full_device, answered,
         failure_line(1, "streamcost: cannot write standard output: No space left on device"), report(101)},
        {"closed pipe", closed_pipe, answered, failure_line(1, "streamcost: cannot write standard output: Broken pipe"),
         report(101)},
        {"directory as input", directory, answered,
         failure_line(1, "streamcost: cannot read standard input: Is a directory"), report(106)},
        // Without SIGXFSZ ignored, the first two would end by the signal. One byte of room
        // takes the number of the answer line, and the line end is refused.
        {"output file at the size limit", {}, answered, failure_line(1, too_large), report(101),
         {LimitedFile::out, 0, ""}},
        {"output file one byte short of it", {}, answered, failure_line(1, too_large), report(101),
         {LimitedFile::out, 1, "4"}},
        {"error file at the size limit", {}, malformed, failure(1, ""), failure(106, ""), {LimitedFile::err, 0, ""}},
        {"both in the file at the size limit", {}, answered, failure(1, ""), failure(101, ""),
         {LimitedFile::both, 0, ""}},
        {"error file at the limit, answer fine", {}, answered, answer("4"), answer("4"), {LimitedFile::err, 0, ""}},
        {"non-blocking input, slow writer", slow_input, answered, answer("4"), answer("4")},
        {"non-blocking output, full at first", full_output, answered, answer("4"), answer("4")},
        {"both non-blocking", testing_support::full_nonblocking_output(slow_input), answered, answer("4"),
         answer("4")},
        {"non-blocking input that ends after a wait", ends_after_wait, "0 5 7", answer("0"), answer("0")},
    });
    // clang-format on
}

class StreamStates : public LinuxStreamRows {};
TEST_P(StreamStates, Run) { expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cli, StreamStates, testing::ValuesIn(stream_state_rows()), row_name);

// A sandbox may set the soft descriptor limit to 0 once its streams are open: waiting for a
// stream that is not ready must not need a free descriptor.
std::vector<CliCase> no_descriptor_free_rows() {
    using testing_support::with_no_descriptor_free;
    const ProcessOptions slow_input = testing_support::slow_nonblocking_input();
    const ProcessOptions full_output = testing_support::full_nonblocking_output();
    return in_both({
        {"non-blocking input, slow writer, no descriptor free", with_no_descriptor_free(slow_input), answered,
         answer("4"), answer("4")},
        {"non-blocking output, full at first, no descriptor free", with_no_descriptor_free(full_output), answered,
         answer("4"), answer("4")},
    });
}

class NoDescriptorFree : public CliRows {};
TEST_P(NoDescriptorFree, Run) {
    SKIP_THROUGH_RUNNER();
#if COSTTOOLS_SANITIZED_PROGRAMS || !COSTTOOLS_STATIC_PROGRAMS
    GTEST_SKIP() << "needs static programs: the dynamic loader, and AddressSanitizer, open files before main, "
                    "which no free descriptor allows";
#endif
    expect_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Cli, NoDescriptorFree, testing::ValuesIn(no_descriptor_free_rows()), row_name);

// Once a terminal has given the end of the input (Ctrl-D at the start of a line), the input has
// ended, whatever is typed after it. The first Ctrl-D passes on the bytes typed before it as a
// read without a line end.
std::vector<CliCase> terminal_rows() {
    // clang-format off
    return {
        {"end of input typed, then more", streamcost, "",
         failure_line(1, "streamcost: symbols: expected 1, found 0"), typed({"1 5 2", "\x04", "\x04", "-9\n", "0\n"})},
        {"end of input typed, then more", linecost, "", report(201), typed({"1 5 ", "\x04", "\x04", "-9\n", "0\n"})},
    };
    // clang-format on
}

class Terminal : public LinuxStreamRows {};
TEST_P(Terminal, Run) { expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cli, Terminal, testing::ValuesIn(terminal_rows()), row_name);

// --help and --version alone are answered; any other argument is refused with status 2, and for
// linecost no runtime error report, as it is no failed read or write. In every case nothing is
// read: the input would be answered, and it never ends.
std::vector<CliCase> argument_rows() {
    using testing_support::argument_case;
    std::vector<CliCase> rows = testing_support::shared_argument_cases(streamcost);
    const std::vector<CliCase> linecost_rows = testing_support::shared_argument_cases(linecost);
    rows.insert(rows.end(), linecost_rows.begin(), linecost_rows.end());
    // How an argument is shown: once, as both programs show it with the same code.
    const CliCase shown[] = {
        argument_case(streamcost, "an empty argument", {""}, failure(2, refused(streamcost, ""))),
        argument_case(streamcost, "a second double dash", {"--", "--"}, failure(2, refused(streamcost, "--"))),
        argument_case(streamcost, "control bytes are shown", {"a\tb\nc"},
                      failure(2, refused(streamcost, "a\\x09b\\x0ac"))),
        argument_case(streamcost, "a long argument is cut", {std::string(300, 'a')},
                      failure(2, refused(streamcost, std::string(200, 'a') + "..."))),
    };
    rows.insert(rows.end(), std::begin(shown), std::end(shown));
    return rows;
}

class Arguments : public CliRows {};
TEST_P(Arguments, Run) { expect_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cli, Arguments, testing::ValuesIn(argument_rows()), row_name);

// The forms the end-to-end rows' standard error is held to (expect_case) are read from the
// pages: a listed form of each kind is found, and a line no entry has is not.
TEST(Cli, PagesListTheMessages) {
    struct FormCase {
        const char* page;
        std::string_view line;
        bool listed;
    };
    const FormCase cases[] = {
        {STREAMCOST_PAGE, "streamcost: cross_cost: expected a number, found \"x\"", true},
        {STREAMCOST_PAGE, "streamcost: switch_cost: expected a number, found the end of the input", true},
        {STREAMCOST_PAGE, "streamcost: symbols: expected 4, found 2 in \".0\"", true},
        {STREAMCOST_PAGE, "streamcost: symbols: expected 1, found 0", true},
        {STREAMCOST_PAGE, "streamcost: unexpected argument ''", true},
        {STREAMCOST_PAGE, "Usage: streamcost [--help | --version] < INSTANCE", true},
        {STREAMCOST_PAGE, "Try 'streamcost --help' for more information.", true},
        {STREAMCOST_PAGE, "streamcost: symbols: expected 4, found 2", false},
        {STREAMCOST_PAGE, "streamcost: cannot allocate the table of 3 rows or so", false},
        {STREAMCOST_PAGE, "streamcost: no such message", false},
        {STREAMCOST_PAGE, "Usage: linecost [--help | --version] < INSTANCE", false},
        {LINECOST_PAGE, "Runtime error 201 at $0000BB6C", true},
        {LINECOST_PAGE, "  $0000BB6C", true},
        {LINECOST_PAGE, "linecost: unexpected argument 'somefile'", true},
        {LINECOST_PAGE, "Usage: linecost [--help | --version] < INSTANCE", true},
        {LINECOST_PAGE, "Try 'linecost --help' for more information.", true},
        {LINECOST_PAGE, "Try 'streamcost --help' for more information.", false},
        {LINECOST_PAGE, "Runtime error 201", false},
        {LINECOST_PAGE, "$0000BB6C", false},
        {LINECOST_PAGE, "streamcost: cross_cost: expected a number, found \"x\"", false},
    };
    for (const FormCase& c : cases) {
        const std::vector<testing_support::LineForm> forms = testing_support::page_diagnostics(c.page);
        EXPECT_EQ(testing_support::form_of(c.line, forms) != nullptr, c.listed) << c.page << ": \"" << c.line << "\"";
    }
}

struct HelpText {
    const char* program;
    std::string text;
};

// What --help prints, for each program.
std::vector<HelpText> help_texts() {
    const std::pair<const char*, std::string> programs[] = {
        {"streamcost", testing_support::program_path("STREAMCOST_PATH", STREAMCOST_PATH)},
        {"linecost", testing_support::program_path("LINECOST_PATH", LINECOST_PATH)},
    };
    ProcessOptions options;
    options.arguments = {"--help"};
    std::vector<HelpText> texts;
    for (const auto& [name, path] : programs) {
        const testing_support::ProcessResult result = testing_support::run_process(path, "", options);
        EXPECT_EQ(result.status, 0) << name;
        texts.push_back({name, result.out});
    }
    return texts;
}

// --help fits a terminal of 80 columns.
TEST(Cli, HelpFitsEightyColumns) {
    const std::string_view line_end = testing_support::expected_line_end();
    for (const auto& [name, whole] : help_texts()) {
        std::string_view text = whole;
        for (std::size_t end = text.find(line_end); end != std::string_view::npos; end = text.find(line_end)) {
            EXPECT_LE(end, 80U) << name << ": \"" << text.substr(0, end) << "\"";
            text.remove_prefix(end + line_end.size());
        }
        EXPECT_EQ(text, "") << name << ": the text ends with a line end";
    }
}

// --help names the instance's three numbers, in the order they are read.
TEST(Cli, HelpNamesTheNumbersInOrder) {
    for (const auto& [name, text] : help_texts()) {
        const std::size_t symbol_count = text.find("symbol_count");
        const std::size_t cross_cost = text.find("cross_cost");
        const std::size_t switch_cost = text.find("switch_cost");
        ASSERT_NE(switch_cost, std::string::npos) << name << ": " << text;
        EXPECT_LT(symbol_count, cross_cost) << name << ": " << text;
        EXPECT_LT(cross_cost, switch_cost) << name << ": " << text;
    }
}

// The smallest address-space limit each program starts under: the manual page's figures for the
// release build's static programs. A dynamically linked build maps its shared libraries before
// main, and with every library shared, below about 6 MiB (10 MiB for linecost, whose fixed block
// is part of its image) the loader itself gives up (status 127) before the program runs.
#if COSTTOOLS_STATIC_PROGRAMS
constexpr std::uint64_t streamcost_start_kib = 2048;
constexpr std::uint64_t linecost_start_kib = 7 * 1024;
// Less than streamcost's image and stack take by themselves (about 1.1 MiB).
constexpr std::uint64_t streamcost_image_kib = 768;
#else
constexpr std::uint64_t streamcost_start_kib = 8192;
constexpr std::uint64_t linecost_start_kib = 12 * 1024;
// Less than streamcost's image, stack and shared libraries take by themselves (about 2.6 MiB
// with only the C library shared).
constexpr std::uint64_t streamcost_image_kib = 2048;
#endif
constexpr std::uint64_t read_buffer_kib = streamcost::largest_read_buffer >> 10;

std::string instance_of(std::uint64_t symbols) {
    return std::to_string(symbols) + " 10 3\n" + std::string(symbols, '0') + "\n";
}

// What a limit determines for streamcost's table of symbols + 1 rows of 16 bytes. A table of a
// page fits beside a read buffer that shrank to what there is room for (that is the figure
// streamcost_start_kib), a larger one is allocated after a read buffer of its full size; when the
// table does not fit even beside the program's image, the run ends with the allocation's
// failure line. Between the two the outcome depends on how far the buffer shrank: nothing.
std::optional<ExpectedRun> streamcost_under_limit(std::uint64_t limit_kib, std::uint64_t symbols) {
    const std::uint64_t rows = symbols + 1;
    const std::uint64_t table_kib = (rows * 16 + 1023) / 1024;
    if (table_kib <= 4 || limit_kib >= streamcost_start_kib + read_buffer_kib + table_kib) {
        return answer(symbols);
    }
    if (limit_kib < streamcost_image_kib + table_kib) {
        return failure_line(1, "streamcost: cannot allocate the table of " + std::to_string(rows) + " rows");
    }
    return std::nullopt;
}

ProcessOptions under_limit(std::uint64_t limit_kib) {
    ProcessOptions options;
    options.limits.address_space = limit_kib << 10;
    return options;
}

// Rows below the smallest limit a program starts under in this build, and streamcost's rows whose
// outcome this build's figures leave open, are skipped, saying which.
std::string why_not_run(std::uint64_t limit_kib, std::uint64_t start_kib, bool outcome_known) {
    if (limit_kib < start_kib) {
        return "below " + std::to_string(start_kib) + " KiB, the smallest limit this build's program starts under";
    }
    if (!outcome_known) {
        return "between the limits whose outcome is known: it depends on how far the read buffer shrank";
    }
    return "";
}

// However little memory there is, a run answers or ends with its one failure line or report:
// never an abort, an uncaught exception or a signal. linecost allocates nothing at run time:
// once it has started, it answers under any limit, the full table and a failure report included.
// The limits are the same in every build: the starting limits of both kinds of build and a few
// above them.
std::vector<CliCase> address_space_limit_rows() {
    struct Limit {
        std::uint64_t kib;
        std::uint64_t symbols;
    };
    // clang-format off
    const Limit streamcost_limits[] = {
        {2048, 4}, {2560, 4}, {3072, 4}, {4096, 4}, {8192, 4},
        {2048, 1'000'000}, {4096, 1'000'000}, {8192, 1'000'000}, {16384, 1'000'000}, {17408, 1'000'000},
        {18432, 1'000'000}, {19456, 1'000'000}, {20480, 1'000'000}, {24576, 1'000'000}, {32768, 1'000'000},
    };
    // clang-format on
    std::vector<CliCase> rows;
    for (const Limit& limit : streamcost_limits) {
        const std::optional<ExpectedRun> outcome = streamcost_under_limit(limit.kib, limit.symbols);
        CliCase row{std::to_string(limit.kib) + " KiB, " + std::to_string(limit.symbols) + " symbols", streamcost,
                    instance_of(limit.symbols), outcome.value_or(ExpectedRun{}), under_limit(limit.kib)};
        row.skipped_because = why_not_run(limit.kib, streamcost_start_kib, outcome.has_value());
        rows.push_back(std::move(row));
    }
    for (const std::uint64_t kib : {7168u, 7680u, 8192u, 12288u, 12800u, 16384u, 65536u}) {
        const std::string limit = std::to_string(kib) + " KiB";
        CliCase under_limit_rows[] = {
            {limit + ", 4 symbols", linecost, instance_of(4), answer("4"), under_limit(kib)},
            {limit + ", 100000 symbols", linecost, instance_of(100'000), answer("100000"), under_limit(kib)},
            {limit + ", a malformed number", linecost, "2 10 3x\n", report(106), under_limit(kib)},
        };
        for (CliCase& row : under_limit_rows) {
            row.skipped_because = why_not_run(kib, linecost_start_kib, true);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

class AddressSpaceLimits : public CliRows {};
TEST_P(AddressSpaceLimits, Run) {
    SKIP_THROUGH_RUNNER();
#if COSTTOOLS_SANITIZED_PROGRAMS
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
    expect_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Cli, AddressSpaceLimits, testing::ValuesIn(address_space_limit_rows()), row_name);

// The least stack both programs run under, the manual pages' figure: every path of the recurrence
// (the blocks, long enough for blocks of eight; the huge cross_cost; the wrapping loop), a short
// instance and each program's failure. CTest runs this table also as on processors without
// AVX-512, AVX2 or SSE4.2 (GLIBC_TUNABLES, tests/CMakeLists.txt), so every variant runs here. A
// dynamically linked build (the debug build) runs the loader on the same stack first, with
// unoptimised frames after it, and then needs a little more.
#if COSTTOOLS_STATIC_PROGRAMS
constexpr std::uint64_t least_stack_kib = 16;
#else
constexpr std::uint64_t least_stack_kib = 24;
#endif

std::string stack_instance(std::size_t count, costcore::Cost cross_cost, costcore::Cost switch_cost) {
    std::string symbols(count, '0');
    for (std::size_t i = 0; i < count; ++i) {
        symbols[i] = (i * i + i / 7) % 5 < 2 ? '1' : '0';
    }
    return std::to_string(count) + " " + std::to_string(cross_cost) + " " + std::to_string(switch_cost) + "\n" +
           symbols + "\n";
}

// The instance's answer, one advance_row a symbol.
ExpectedRun stack_answer(std::size_t count, costcore::Cost cross_cost, costcore::Cost switch_cost) {
    const std::string input = stack_instance(count, cross_cost, switch_cost);
    costcore::CostRow row = costcore::initial_row(switch_cost);
    for (std::size_t i = input.size() - 1 - count; i < input.size() - 1; ++i) {
        row = costcore::advance_row(row, static_cast<unsigned char>(input[i]), cross_cost, switch_cost);
    }
    return answer(std::to_string(costcore::final_cost(row)));
}

std::vector<CliCase> stack_limit_rows() {
    struct Costs {
        std::string_view name;
        costcore::Cost cross_cost;
        costcore::Cost switch_cost;
    };
    // clang-format off
    const Costs costs[] = {
        {"in range", 3, 1},
        {"a huge cross_cost", 1'000'000'000'000'000'000, 3},
        {"every step wraps", 4'611'686'018'427'387'907, 4'611'686'018'427'387'899},
    };
    // clang-format on
    constexpr std::size_t long_count = 100'000;  // past 2^16, where the blocks of eight start
    ProcessOptions options;
    options.limits.stack = least_stack_kib << 10;
    std::vector<CliCase> rows;
    for (const auto program : {streamcost, linecost}) {
        for (const Costs& c : costs) {
            rows.push_back({std::to_string(long_count) + " symbols, " + std::string(c.name), program,
                            stack_instance(long_count, c.cross_cost, c.switch_cost),
                            stack_answer(long_count, c.cross_cost, c.switch_cost), options});
        }
        rows.push_back({"4 symbols", program, "4 10 3\n0000\n", answer("4"), options});
    }
    rows.push_back({"too few symbols", streamcost, "5 1 1 01\n",
                    failure_line(1, "streamcost: symbols: expected 5, found 2 in \"01\""), options});
    rows.push_back({"a malformed number", linecost, "2 10 3x\n", report(106), options});
#if COSTTOOLS_SANITIZED_PROGRAMS
    for (CliCase& row : rows) {
        row.skipped_because = "AddressSanitizer needs far more stack than " + std::to_string(least_stack_kib) + " KiB";
    }
#endif
    return rows;
}

class StackLimits : public CliRows {};
TEST_P(StackLimits, Run) {
    SKIP_THROUGH_RUNNER();
    expect_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Cli, StackLimits, testing::ValuesIn(stack_limit_rows()), row_name);

}  // namespace
