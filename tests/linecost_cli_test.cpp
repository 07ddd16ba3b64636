// The built linecost program, run as a process: standard streams, devices and pipes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli_cases.hpp"
#include "process.hpp"
#include "report_shape.hpp"

namespace {

using testing_support::expected_line_end;
using testing_support::line;
using testing_support::ProcessOptions;
using testing_support::run_process;
using testing_support::ArgumentCase;
using testing_support::expect_argument_case;
using testing_support::file_short_of_limit;
using testing_support::LimitedFile;
using testing_support::TemporaryFile;
using testing_support::with_limited_file;

const std::string program = testing_support::program_path("LINECOST_PATH", LINECOST_PATH);

bool is_report(const std::string& err, int code) {
    return testing_support::is_runtime_error_report(err, code, expected_line_end());
}

struct CliCase {
    std::string_view name;
    std::string input;
    std::string_view answer;  // when the status is 0
    int status;
};

TEST(LinecostCli, Cases) {
    const CliCase cases[] = {
        {"two lines", "4 10 3\n0000\n", "4", 0},
        {"text after the numbers", "2 10 3 and more\n0011\n", "2", 0},
        {"binary prefix", "%100 10 3\n0000\n", "4", 0},
        {"blank is a symbol", "4 10 3\n00 00\n", "10", 0},
        {"CR LF line ends", "4 10 3\r\n0000\r\n", "4", 0},
        {"lone CR", "2 10 3\n00\r11\n", "2", 0},
        // Read as text, CR LF would turn into LF and this would become a valid instance.
        {"CR LF is two bytes", "1 5 2\r\r\n0\n", "", 201},
        {"end mark after the symbols", "3 10 3\n000\x1a" "1", "3", 0},
        {"skipped then the end", "0 5 ", "0", 0},
        {"stray byte", "2 10 3x\n", "", 106},
        {"end right after a number", "0 5", "", 106},
        {"end mark after a blank", "0 5 \x1a", "", 106},
        {"empty input", "", "", 106},
        {"beyond the table", "100001 1 1\n0\n", "", 201},
        {"negative count", "-1 1 1\n\n", "", 201},
        {"short line", "5 1 1\n0000\n", "", 201},
    };
    for (const CliCase& c : cases) {
        const auto result = run_process(program, c.input);
        EXPECT_EQ(result.signal, 0) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(result.out, line(c.answer)) << c.name;
            EXPECT_EQ(result.err, "") << c.name;
        } else {
            EXPECT_EQ(result.out, "") << c.name;
            EXPECT_TRUE(is_report(result.err, c.status)) << c.name << ": \"" << result.err << "\"";
        }
    }
}

struct StreamCase {
    std::string_view name;
    ProcessOptions options;
    std::string input;
    int status;
    std::string_view answer;  // on the standard-output pipe, when the status is 0
    LimitedFile limited = LimitedFile::none;
    std::size_t room = 0;         // bytes the limited file can still take
    std::string_view appended{};  // what the limited file should have taken
};

// Standard streams in every state a caller can leave them in. A failed write or read stops the
// run with its code and the report (when standard error can take it), never a signal; a stream
// that is not ready is waited for.
TEST(LinecostCli, StreamStates) {
    SKIP_WITHOUT_LINUX_STREAMS();
    const auto [full, closed, directory, slow_input, full_output, both] = testing_support::stream_state_options();

    const std::string answer = "4 10 3\n0000\n";
    const std::string bad = "2 10 3x\n";
    const StreamCase cases[] = {
        {"full device", full, answer, 101, ""},
        {"closed pipe", closed, answer, 101, ""},
        {"directory as input", directory, answer, 106, ""},
        // Without SIGXFSZ ignored, the first two would end by the signal. The number and the line
        // end are written apart, so one byte of room takes the number.
        {"output file at the size limit", {}, answer, 101, "", LimitedFile::out, 0, ""},
        {"output file one byte short of it", {}, answer, 101, "", LimitedFile::out, 1, "4"},
        {"error file at the size limit", {}, bad, 106, "", LimitedFile::err, 0, ""},
        {"both in the file at the size limit", {}, answer, 101, "", LimitedFile::both, 0, ""},
        {"error file at the limit, answer fine", {}, answer, 0, "4", LimitedFile::err, 0, ""},
        {"non-blocking input, slow writer", slow_input, answer, 0, "4"},
        {"non-blocking output, full at first", full_output, answer, 0, "4"},
        {"both non-blocking", both, answer, 0, "4"},
    };
    for (const StreamCase& c : cases) {
        const TemporaryFile file(file_short_of_limit(c.room));
        const ProcessOptions options = with_limited_file(c.options, c.limited, file.path());
        const auto result = run_process(program, c.input, options);
        EXPECT_EQ(result.signal, 0) << c.name;
        EXPECT_FALSE(result.timed_out) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.out, c.status == 0 ? line(c.answer) : "") << c.name;
        if (c.status == 0 || testing_support::limits_err(c.limited)) {
            EXPECT_EQ(result.err, "") << c.name;
        } else {
            EXPECT_TRUE(is_report(result.err, c.status)) << c.name << ": \"" << result.err << "\"";
        }
        EXPECT_EQ(file.contents(), file_short_of_limit(c.room) + std::string(c.appended))
            << c.name;
    }
}

// --help and --version alone are answered; any other argument is refused with status 2 and no
// runtime error report, as it is no failed read or write. In every case nothing is read: the
// input below would be answered, and it never ends.
TEST(LinecostCli, Arguments) {
    for (const ArgumentCase& c : testing_support::shared_argument_cases("linecost")) {
        expect_argument_case(program, "4 10 3\n0000\n", c);
    }
}

struct LimitCase {
    std::uint64_t limit_kib;
    std::size_t symbols;
};

// The smallest address-space limit linecost starts under: the manual page's figure for the
// release build's static program, whose fixed block is part of the image the kernel maps. A
// dynamically linked build maps its shared libraries too, and below about 10 MiB the loader
// itself gives up (status 127) before the program runs.
#if COSTTOOLS_STATIC_PROGRAMS
constexpr std::uint64_t smallest_limit_kib = 7 * 1024;
#else
constexpr std::uint64_t smallest_limit_kib = 12 * 1024;
#endif

// linecost allocates nothing at run time: once it has started, it answers under any limit,
// the full table and a failure report included.
TEST(LinecostCli, AddressSpaceLimits) {
    SKIP_THROUGH_RUNNER();
#if COSTTOOLS_SANITIZED_PROGRAMS
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
    const std::uint64_t limits_kib[] = {smallest_limit_kib, smallest_limit_kib + 512, 8192, 12288, 16384, 65536};
    for (const std::uint64_t limit_kib : limits_kib) {
        for (const std::size_t symbols : {std::size_t{4}, std::size_t{100'000}}) {
            const std::string name = std::to_string(limit_kib) + " KiB, " + std::to_string(symbols) + " symbols";
            if (limit_kib < smallest_limit_kib) {
                continue;
            }
            ProcessOptions options;
            options.address_space_limit = limit_kib << 10;
            const std::string instance = std::to_string(symbols) + " 10 3\n" + std::string(symbols, '0') + "\n";
            const auto result = run_process(program, instance, options);
            EXPECT_EQ(result.signal, 0) << name;
            EXPECT_EQ(result.status, 0) << name << ": " << result.err;
            EXPECT_EQ(result.out, line(std::to_string(symbols))) << name;
            const auto failed = run_process(program, "2 10 3x\n", options);
            EXPECT_EQ(failed.signal, 0) << name;
            EXPECT_EQ(failed.status, 106) << name;
            EXPECT_TRUE(is_report(failed.err, 106)) << name << ": \"" << failed.err << "\"";
        }
    }
}

TEST(LinecostCli, LongSymbolLine) {
    // Forty megabytes on the line: the program keeps what the table can use and reads the rest.
    std::string symbols(40'000'000, '1');
    symbols[0] = '0';
    const auto result = run_process(program, "100000 10 3\n" + symbols + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, line("100003"));
}

}  // namespace
