// The rows of the end-to-end tables and the one check every row goes through: a row names the
// program, its input, how the process is started and the outcome it must end with. Unless a row
// says otherwise a run exits 0 and writes nothing on standard error; every run is also checked
// for a signal and a timeout.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"

namespace testing_support {

enum class Program { streamcost, linecost };

// How the bytes a run left on one stream are checked.
enum class Match {
    exact,                 // they are `text`
    first_and_last_line,   // they begin with the line `text` and end with the line `last_line`
    runtime_error_report,  // linecost's runtime error report of the run's exit status
};

struct Expected {
    Match match = Match::exact;
    std::string text{};
    std::string last_line{};
};

struct ExpectedRun {
    int status = 0;
    Expected out{};
    Expected err{};
};

// The answer line, status 0, nothing on standard error.
ExpectedRun answer(std::string_view number);
ExpectedRun answer(std::uint64_t number);
// Status 0, `text` on standard output and nothing on standard error.
ExpectedRun printed(std::string text);
// Status 0, standard output from the line `first` to the line `last`, nothing on standard error.
ExpectedRun printed_between(std::string first, std::string last);
// Nothing on standard output; `text` as the whole of standard error.
ExpectedRun failure(int status, std::string text);
// Nothing on standard output; `text` and the line end as the whole of standard error.
ExpectedRun failure_line(int status, std::string_view text);
// Nothing on standard output; linecost's runtime error report of `code` on standard error.
ExpectedRun report(int code);

// Which standard streams go to a file that has reached, or all but reached, the file-size limit.
enum class LimitedFile { none, out, err, both };

inline constexpr std::uint64_t file_size_limit = 4096;

struct FileAtLimit {
    LimitedFile streams = LimitedFile::none;
    std::size_t room = 0;    // bytes it can still take
    std::string appended{};  // what it must have taken
};

struct CliCase {
    std::string name;
    Program program;
    std::string input;
    ExpectedRun expected{};
    ProcessOptions options{};
    FileAtLimit file{};
    // Why this build cannot run the row, which is then skipped with this reason; empty: it runs.
    std::string skipped_because{};
    // For an input of megabytes, which every test of the table would otherwise build: makes it
    // when the row runs, in place of `input`.
    std::string (*make_input)() = nullptr;
};

// Runs the row's program and checks all of the outcome, each failure naming the row; skips a row
// this build cannot run, saying why.
void expect_case(const CliCase& row);

// Each end-to-end table is a suite of its own over this fixture, and each row one test, named by
// its program and its own name (row_name): a failure names its row, and `ctest -R` runs one.
class CliRows : public testing::TestWithParam<CliCase> {};

// Rows that need Linux devices or pipe tricks, which a runner such as wine does not pass on as they
// are: skipped there.
class LinuxStreamRows : public CliRows {
protected:
    void SetUp() override { SKIP_WITHOUT_LINUX_STREAMS(); }
};

// "PROGRAM_NAME", every run of bytes but letters and digits in the row's name made one '_':
// "linecost, CR LF line ends" is linecost_CR_LF_line_ends.
std::string row_name(const testing::TestParamInfo<CliCase>& row);

// How GoogleTest shows a row in its messages: by its program and name, not its bytes.
void PrintTo(const CliCase& row, std::ostream* out);

// Process options for rows.

// Standard input a non-blocking pipe whose writer is slow and never closes it: the run must wait
// for each piece, and answer without waiting for an end that does not come.
ProcessOptions slow_nonblocking_input(ProcessOptions options = {});

// Standard output a non-blocking pipe, full when the run starts and drained later: the run must
// wait until it takes the answer.
ProcessOptions full_nonblocking_output(ProcessOptions options = {});

// Standard input a pipe whose bytes come in these pieces, each one a read of its own: each is
// written a tenth of a second after the one before, and not before that one has been read.
ProcessOptions in_pieces(std::vector<std::string> pieces);

// Standard input a terminal on which these pieces are typed, a tenth of a second apart.
ProcessOptions typed(std::vector<std::string> pieces);

// `options` with the soft descriptor limit at 0, as a sandbox sets it once its streams are open.
ProcessOptions with_no_descriptor_free(ProcessOptions options);

// The command lines both programs read alike: --help and --version alone are answered, anything
// else is refused with status 2, naming the first argument that does not belong. In every row
// nothing is read: the input would be answered, and it never ends.
std::vector<CliCase> shared_argument_cases(Program program);

// A row of arguments for `program`, on an input it would answer and that never ends.
CliCase argument_case(Program program, std::string name, std::vector<std::string> arguments, ExpectedRun expected);

// "PROGRAM: unexpected argument 'SHOWN'", the usage line and "Try 'PROGRAM --help' for more
// information."
std::string refused(Program program, std::string_view shown);

}  // namespace testing_support
