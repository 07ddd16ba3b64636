// The built streamcost program, run as a process: standard streams, devices and pipes.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli_cases.hpp"
#include "process.hpp"

namespace {

using testing_support::line;
using testing_support::ProcessOptions;
using testing_support::run_process;
using testing_support::ArgumentCase;
using testing_support::expect_argument_case;
using testing_support::file_short_of_limit;
using testing_support::LimitedFile;
using testing_support::TemporaryFile;
using testing_support::with_limited_file;

const std::string program = testing_support::program_path("STREAMCOST_PATH", STREAMCOST_PATH);

struct CliCase {
    std::string_view name;
    std::string input;
    std::string out;
    std::string_view err_prefix;  // the error stream starts with this; empty means it stays empty
    int status;
};

TEST(StreamcostCli, Cases) {
    const CliCase cases[] = {
        {"one line", "4 10 3 0000\n", line("4"), "", 0},
        {"one token a line", "4\n10\n3\n0000\n", line("4"), "", 0},
        {"CR LF line ends", "4\r\n10\r\n3\r\n0000\r\n", line("4"), "", 0},
        // On Windows a C runtime in text mode would take 0x1A for the end of the input.
        {"0x1A is a symbol", "2 10 3 \x1a" "0\n", line("8"), "", 0},
        {"no symbol token", "0 5 7", line("0"), "", 0},
        {"negative answer", "0 5 -7\n", line("-7"), "", 0},
        {"malformed number", "1 x 1 0\n", "", "streamcost: cross_cost: expected a number, found \"x\"", 1},
        {"negative count", "-1 1 1 0\n", "", "streamcost: symbol_count must not be negative: -1", 1},
        {"short token", "5 1 1 01\n", "", "streamcost: symbols: expected 5, found 2", 1},
        {"absurd table", "1000000000000000 1 1 0\n", "", "streamcost: cannot allocate the table of 1000000000000001 rows", 1},
        {"table beyond memory", "4611686018427387903 1 1 0\n", "", "streamcost: cannot allocate the table of", 1},
    };
    for (const CliCase& c : cases) {
        const auto result = run_process(program, c.input);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.signal, 0) << c.name;
        EXPECT_EQ(result.out, c.out) << c.name;
        if (c.err_prefix.empty()) {
            EXPECT_EQ(result.err, "") << c.name;
        } else {
            EXPECT_EQ(result.err.rfind(c.err_prefix, 0), 0u) << c.name << ": " << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.name << ": one line";
            EXPECT_EQ(result.err.substr(result.err.size() - testing_support::expected_line_end().size()),
                      testing_support::expected_line_end()) << c.name;
        }
    }
}

struct StreamCase {
    std::string_view name;
    ProcessOptions options;
    std::string input;
    int status;
    std::string out;  // what reached the standard-output pipe
    std::string err;  // what reached the standard-error pipe
    LimitedFile limited = LimitedFile::none;
    std::size_t room = 0;         // bytes the limited file can still take
    std::string_view appended{};  // what the limited file should have taken
};

// Standard streams in every state a caller can leave them in. A failed write or read is one
// failure line and exit status 1, never a signal; a stream that is not ready is waited for.
TEST(StreamcostCli, StreamStates) {
    SKIP_WITHOUT_LINUX_STREAMS();
    const auto [full, closed, directory, slow_input, full_output, both] = testing_support::stream_state_options();

    const std::string answer = "4 10 3 0000\n";
    const std::string bad = "1 x 1 0\n";
    const std::string too_large = "streamcost: cannot write standard output: File too large";
    const StreamCase cases[] = {
        {"full device", full, answer, 1, "", line("streamcost: cannot write standard output: No space left on device")},
        {"closed pipe", closed, answer, 1, "", line("streamcost: cannot write standard output: Broken pipe")},
        {"directory as input", directory, answer, 1, "", line("streamcost: cannot read standard input: Is a directory")},
        // Without SIGXFSZ ignored, the first two would end by the signal.
        {"output file at the size limit", {}, answer, 1, "", line(too_large), LimitedFile::out, 0, ""},
        {"output file one byte short of it", {}, answer, 1, "", line(too_large), LimitedFile::out, 1, "4"},
        {"error file at the size limit", {}, bad, 1, "", "", LimitedFile::err, 0, ""},
        {"both in the file at the size limit", {}, answer, 1, "", "", LimitedFile::both, 0, ""},
        {"error file at the limit, answer fine", {}, answer, 0, line("4"), "", LimitedFile::err, 0, ""},
        {"non-blocking input, slow writer", slow_input, answer, 0, line("4"), ""},
        {"non-blocking output, full at first", full_output, answer, 0, line("4"), ""},
        {"both non-blocking", both, answer, 0, line("4"), ""},
    };
    for (const StreamCase& c : cases) {
        const TemporaryFile file(file_short_of_limit(c.room));
        const ProcessOptions options = with_limited_file(c.options, c.limited, file.path());
        const auto result = run_process(program, c.input, options);
        EXPECT_EQ(result.signal, 0) << c.name;
        EXPECT_FALSE(result.timed_out) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.out, c.out) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(file.contents(), file_short_of_limit(c.room) + std::string(c.appended))
            << c.name;
    }
}

// --help and --version alone are answered; any other argument is refused with status 2. In every
// case nothing is read: the input below would be answered, and it never ends.
TEST(StreamcostCli, Arguments) {
    const auto refused = [](std::string_view shown) { return testing_support::refused("streamcost", shown); };
    std::vector<ArgumentCase> cases = testing_support::shared_argument_cases("streamcost");
    // How an argument is shown: once, as both programs show it with the same code.
    const ArgumentCase shown[] = {
        {"an empty argument", {""}, 2, "", "", refused("")},
        {"a double dash", {"--"}, 2, "", "", refused("--")},
        {"control bytes are shown", {"a\tb\nc"}, 2, "", "", refused("a\\x09b\\x0ac")},
        {"a long argument is cut", {std::string(300, 'a')}, 2, "", "", refused(std::string(200, 'a') + "...")},
    };
    cases.insert(cases.end(), std::begin(shown), std::end(shown));
    for (const ArgumentCase& c : cases) {
        expect_argument_case(program, "4 10 3 0000\n", c);
    }
}

struct LimitCase {
    std::uint64_t limit_kib;
    std::size_t symbols;
    bool must_answer;  // else the allocation failure is as good
};

// The smallest address-space limit the programs start under: the manual page's figure for the
// release build's static programs. A dynamically linked build maps its shared libraries before
// main, and below about 6 MiB the loader itself gives up (status 127) before the program runs.
#if COSTTOOLS_STATIC_PROGRAMS
constexpr std::uint64_t smallest_limit_kib = 2048;
#else
constexpr std::uint64_t smallest_limit_kib = 8192;
#endif

// However little memory there is, the run answers or ends with its one "cannot allocate" line:
// never an abort, an uncaught exception or a signal. A small instance is answered from the
// smallest limit on, the read buffer shrinking to what there is room for; the 10^6-symbol table
// needs 16 MB.
TEST(StreamcostCli, AddressSpaceLimits) {
    SKIP_THROUGH_RUNNER();
#if COSTTOOLS_SANITIZED_PROGRAMS
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
    const LimitCase cases[] = {
        {2048, 4, true}, {2560, 4, true}, {3072, 4, true}, {4096, 4, true}, {8192, 4, true},
        {2048, 1'000'000, false}, {4096, 1'000'000, false}, {8192, 1'000'000, false},
        {16384, 1'000'000, false}, {17408, 1'000'000, false}, {18432, 1'000'000, false},
        {19456, 1'000'000, false}, {20480, 1'000'000, false}, {24576, 1'000'000, true},
        {32768, 1'000'000, true},
    };
    for (const LimitCase& c : cases) {
        if (c.limit_kib < smallest_limit_kib) {
            continue;
        }
        const std::string name = std::to_string(c.limit_kib) + " KiB, " + std::to_string(c.symbols) + " symbols";
        ProcessOptions options;
        options.address_space_limit = c.limit_kib << 10;
        const auto result =
            run_process(program, std::to_string(c.symbols) + " 10 3\n" + std::string(c.symbols, '0') + "\n", options);
        EXPECT_EQ(result.signal, 0) << name;
        if (result.status == 0 || c.must_answer) {
            EXPECT_EQ(result.status, 0) << name << ": " << result.err;
            EXPECT_EQ(result.out, line(std::to_string(c.symbols))) << name;
            EXPECT_EQ(result.err, "") << name;
        } else {
            EXPECT_EQ(result.status, 1) << name;
            EXPECT_EQ(result.out, "") << name;
            EXPECT_EQ(result.err.rfind("streamcost: cannot allocate ", 0), 0u) << name << ": " << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << name << ": one line";
        }
    }
}

TEST(StreamcostCli, AnswersBeforeAnEndlessInputEnds) {
    ProcessOptions options;
    options.endless_tail = '1';
    options.timeout_seconds = 20;
    const auto result = run_process(program, "3 2 5 010", options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, line("4"));
}

TEST(StreamcostCli, TenMillionSymbolsThroughAPipe) {
    std::string symbols(10'000'000, '0');
    const auto result = run_process(program, "10000000 10 3\n" + symbols + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, line("10000000"));
}

}  // namespace
