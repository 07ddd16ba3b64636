/*
 * Builds the expected outcomes, process options and shared rows of the end-to-end tables, and runs
 * one row against a real program. Control meets in expect_case: it decides whether to skip,
 * prepares the size-limited file and the input, starts the process once, then compares timeout,
 * signal, status, both streams and that file with the row. Expected texts are built with
 * expected_line_end(), so a row need not know how lines end on the platform under test. Program
 * paths and manual page forms sit in function-local statics, worked out on first use and shared by
 * later rows.
 */
#include "cli_cases.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <variant>

#include "lines.hpp"
#include "page_diagnostics.hpp"
#include "report_shape.hpp"

namespace testing_support {

namespace {

std::string_view name_of(Program program) { return program == Program::streamcost ? "streamcost" : "linecost"; }

// The program under test: the path in STREAMCOST_PATH or LINECOST_PATH when that is set (a build
// for another platform), else the one this build made.
const std::string& path_of(Program program) {
    // Both paths are settled on the first call, whichever program is asked for, and the returned
    // reference stays valid for later callers.
    static const std::string streamcost = program_path("STREAMCOST_PATH", STREAMCOST_PATH);
    static const std::string linecost = program_path("LINECOST_PATH", LINECOST_PATH);
    return program == Program::streamcost ? streamcost : linecost;
}

// "Usage: PROGRAM [--help | --version] < INSTANCE" and the line end.
std::string usage_line(const std::string& name) {
    return line("Usage: " + name + " [--help | --version] < INSTANCE", expected_line_end());
}

// A file `room` bytes short of file_size_limit, to append the streams to.
std::string file_short_of_limit(std::size_t room) { return std::string(file_size_limit - room, 'x'); }

bool limits_out(LimitedFile limited) { return limited == LimitedFile::out || limited == LimitedFile::both; }
bool limits_err(LimitedFile limited) { return limited == LimitedFile::err || limited == LimitedFile::both; }

// `options` with the streams `limited` names appended to `path`, under file_size_limit.
ProcessOptions with_limited_file(ProcessOptions options, LimitedFile limited, const std::string& path) {
    options.limits.file_size = file_size_limit;
    if (limits_out(limited)) {
        options.stdout_path = path;
    }
    if (limits_err(limited)) {
        options.stderr_path = path;
    }
    return options;
}

// `status` matters only to runtime_error_report. A new Match value needs a case here and in
// described, or it falls through to false with an empty description.
bool matches(std::string_view actual, const Expected& expected, int status) {
    switch (expected.match) {
    case Match::exact:
        return actual == expected.text;
    case Match::first_and_last_line:
        // The size test keeps the two lines from sharing bytes. With text "aba" and last_line
        // "ba", the output "aba" both starts and ends as asked, but 3 is less than 3 + 2, so it is
        // rejected.
        return actual.size() >= expected.text.size() + expected.last_line.size() && actual.starts_with(expected.text) &&
               actual.ends_with(expected.last_line);
    case Match::runtime_error_report:
        return is_runtime_error_report(actual, status, expected_line_end());
    }
    return false;
}

std::string in_quotes(std::string_view text) {
    // The parentheses matter: with braces this would be a list of two characters, the byte 1 and
    // the quote.
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

std::string described(const Expected& expected, int status) {
    switch (expected.match) {
    case Match::exact:
        return in_quotes(expected.text);
    case Match::first_and_last_line:
        return "from the line " + in_quotes(expected.text) + " to the line " + in_quotes(expected.last_line);
    case Match::runtime_error_report:
        return "the runtime error report of " + std::to_string(status);
    }
    return "";
}

// The forms of the lines that `program`'s manual page lists in DIAGNOSTICS.
const std::vector<LineForm>& diagnostics_of(Program program) {
    // Both pages are parsed on the first call and kept, so later rows only look lines up.
    static const std::vector<LineForm> streamcost = page_diagnostics(STREAMCOST_PAGE);
    static const std::vector<LineForm> linecost = page_diagnostics(LINECOST_PAGE);
    return program == Program::streamcost ? streamcost : linecost;
}

// Every line a run writes on standard error must have a form that the page lists, so that no
// message goes unlisted. linecost's report ends with an empty line, which its page describes.
void expect_listed(std::string_view errors, Program program, const std::string& row) {
    const std::vector<LineForm>& forms = diagnostics_of(program);
    // A fatal assertion leaves this function only, so expect_case goes on to its remaining checks.
    // Stopping here gives one message about the page in place of one for each line written.
    ASSERT_FALSE(forms.empty()) << "no DIAGNOSTICS in the page of " << name_of(program);
    const std::string_view line_end = expected_line_end();
    while (!errors.empty()) {
        // A last line without a line end is checked too: find gives npos, substr takes the rest,
        // and the branch below drops errors.size() bytes, since npos plus the line end's length
        // would wrap. For "a\nb" with "\n" as line end, the first pass takes "a" and drops 2
        // bytes, the second takes "b" and drops 1.
        const std::size_t end = errors.find(line_end);
        const std::string_view line = errors.substr(0, end);
        errors.remove_prefix(end == std::string_view::npos ? errors.size() : end + line_end.size());
        if (!(line.empty() && program == Program::linecost)) {
            EXPECT_NE(form_of(line, forms), nullptr)
                << row << ": the line \"" << line << "\" on standard error is not in DIAGNOSTICS of its manual page";
        }
    }
}

void expect_stream(std::string_view stream, const std::string& actual, const Expected& expected, int status,
                   const std::string& row) {
    EXPECT_TRUE(matches(actual, expected, status))
        << row << ": " << stream << " should be " << described(expected, status) << ", is " << in_quotes(actual);
}

}  // namespace

ExpectedRun answer(std::string_view number) { return printed(line(number, expected_line_end())); }

// to_string yields a string, which picks the string_view overload, so this does not call itself.
ExpectedRun answer(std::uint64_t number) { return answer(std::to_string(number)); }

// The empty braces stand for a default Expected, an exact match with empty text: a single byte on
// standard error fails the row. The failure functions use the same default for standard output.
ExpectedRun printed(std::string text) { return {0, {Match::exact, std::move(text)}, {}}; }

// Both arguments must bring their own line ends, because they are compared as plain bytes.
ExpectedRun printed_between(std::string first, std::string last) {
    return {0, {Match::first_and_last_line, std::move(first), std::move(last)}, {}};
}

ExpectedRun failure(int status, std::string text) { return {status, {}, {Match::exact, std::move(text)}}; }

ExpectedRun failure_line(int status, std::string_view text) { return failure(status, line(text, expected_line_end())); }

// `code` serves twice: as the exit status and, passed on by expect_case, as the status the report
// is checked against.
ExpectedRun report(int code) { return {code, {}, {Match::runtime_error_report}}; }

void expect_case(const CliCase& row) {
    // GTEST_SKIP returns from the function, so both skips come before any file is made or process
    // started.
    if (!row.skipped_because.empty()) {
        GTEST_SKIP() << row.skipped_because;
    }
    if (std::holds_alternative<TerminalInput>(row.options.input) && !pseudo_terminals_open()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here (is /dev/pts mounted?)";
    }
    const std::string name = std::string(name_of(row.program)) + ", " + row.name;
    ProcessOptions options = row.options;
    // Declared at function scope so that the file is still there for the comparison after the run.
    std::optional<TemporaryFile> file;
    if (row.file.streams != LimitedFile::none) {
        // `room` must not exceed file_size_limit, as the unsigned subtraction would wrap. A room
        // of 10 gives 4096 - 10 = 4086 filler bytes, leaving the streams 10 to write.
        file.emplace(file_short_of_limit(row.file.room));
        options = with_limited_file(options, row.file.streams, file->path());
    }
    const std::string made_input = row.make_input != nullptr ? row.make_input() : std::string();
    const ProcessResult result =
        run_process(path_of(row.program), row.make_input != nullptr ? made_input : row.input, options);
    // The checks from here on do not stop the test, so one run reports each way in which the
    // outcome differs.
    EXPECT_FALSE(result.timed_out) << name << ": killed after " << options.timeout_seconds << " s";
    EXPECT_EQ(result.signal, 0) << name;
    EXPECT_EQ(result.status, row.expected.status) << name << ", standard error: \"" << result.err << "\"";
    expect_stream("standard output", result.out, row.expected.out, row.expected.status, name);
    expect_stream("standard error", result.err, row.expected.err, row.expected.status, name);
    expect_listed(result.err, row.program, name);
    if (file) {
        // Comparing the whole contents also shows that the filler was neither truncated nor
        // overwritten.
        EXPECT_EQ(file->contents(), file_short_of_limit(row.file.room) + row.file.appended)
            << name << ": the file at the size limit";
    }
}

// Row names must differ in more than punctuation: "a-b" and "a b" both end in a_b, and GoogleTest
// rejects duplicate names within a suite.
std::string row_name(const testing::TestParamInfo<CliCase>& row) {
    std::string name(name_of(row.param.program));
    // Starting as true puts a '_' between the program and the first letter or digit. The '_' is
    // added only when another letter or digit follows, so trailing punctuation leaves none behind.
    bool gap = true;
    for (const char c : row.param.name) {
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letter_or_digit) {
            if (gap) {
                name += '_';
            }
            name += c;
        }
        gap = !letter_or_digit;
    }
    return name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CliCase.
void PrintTo(const CliCase& row, std::ostream* out) { *out << name_of(row.program) << ", " << row.name; }

// Replaces the input and timeout of the options given and keeps the rest. Inputs should be short:
// 300 bytes make 100 pieces and about 2 s of pauses, while 3000 bytes would use up the whole 20 s.
ProcessOptions slow_nonblocking_input(ProcessOptions options) {
    options.input = PipeInput{.piece_size = 3, .pause_ms = 20, .nonblocking = true, .after = PipeInput::KeptOpen{}};
    options.timeout_seconds = 20;
    return options;
}

ProcessOptions full_nonblocking_output(ProcessOptions options) {
    options.stdout_full_for_ms = 200;
    options.timeout_seconds = 20;
    return options;
}

ProcessOptions in_pieces(std::vector<std::string> pieces) {
    ProcessOptions options;
    options.input = PipeInput{.pieces = std::move(pieces), .pause_ms = 100};
    options.timeout_seconds = 20;
    return options;
}

// The TerminalInput set here is what makes expect_case skip the row where no pseudo-terminal can
// be opened.
ProcessOptions typed(std::vector<std::string> pieces) {
    ProcessOptions options;
    options.input = TerminalInput{.typed = std::move(pieces), .pause_ms = 100};
    options.timeout_seconds = 20;
    return options;
}

ProcessOptions with_no_descriptor_free(ProcessOptions options) {
    options.limits.descriptors = 0;
    return options;
}

// `shown` is inserted as it is, so the caller writes it in the form the program prints: the byte
// 0x7f is passed as the four characters \x7f.
std::string refused(Program program, std::string_view shown) {
    const std::string name(name_of(program));
    return line(name + ": unexpected argument '" + std::string(shown) + "'", expected_line_end()) + usage_line(name) +
           line("Try '" + name + " --help' for more information.", expected_line_end());
}

CliCase argument_case(Program program, std::string name, std::vector<std::string> arguments, ExpectedRun expected) {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    // The pipe stays open after the input, so a program that waits for its end runs into the
    // timeout instead of passing.
    options.input = PipeInput{.after = PipeInput::KeptOpen{}};
    options.timeout_seconds = 20;
    // The same instance in each program's own layout, on one line or two. Both answers are 4,
    // which lets the row for a lone "--" be shared.
    const std::string input = program == Program::streamcost ? "4 10 3 0000\n" : "4 10 3\n0000\n";
    return {std::move(name), program, input, std::move(expected), std::move(options)};
}

std::vector<CliCase> shared_argument_cases(Program program) {
    const std::string name(name_of(program));
    const std::string usage = usage_line(name);
    const std::string manual = line("The manual page, " + name + "(1), says more: man " + name, expected_line_end());
    // Matched exactly, unlike the help text, of which only the first and last lines are compared:
    // any change to the wording of --version has to be made here as well.
    const std::string version =
        line(name + " (costtools) " + COSTTOOLS_VERSION, expected_line_end()) +
        line("Copyright (c) 2026 The costtools authors. Licence: MIT.", expected_line_end()) +
        line("This is free software: you are free to change and redistribute it.", expected_line_end()) +
        line("There is NO WARRANTY, to the extent permitted by law.", expected_line_end());
    return {
        argument_case(program, "help", {"--help"}, printed_between(usage, manual)),
        argument_case(program, "version", {"--version"}, printed(version)),
        // Once read from standard input regardless, as if the name meant nothing.
        argument_case(program, "a file name", {"somefile"}, failure(2, refused(program, "somefile"))),
        argument_case(program, "a short option", {"-h"}, failure(2, refused(program, "-h"))),
        // Bytes above DEL are left to the unit tests: wine passes an argument on in its code page.
        argument_case(program, "control bytes, a double quote and a backslash", {"\x7f\t\"\\"},
                      failure(2, refused(program, "\\x7f\\x09\\x22\\x5c"))),
        argument_case(program, "help and more", {"--help", "more"}, failure(2, refused(program, "more"))),
        argument_case(program, "version and help", {"--version", "--help"}, failure(2, refused(program, "--help"))),
        // "--" ends the options: alone it changes nothing, and what follows it is an operand.
        argument_case(program, "the end of the options", {"--"}, answer("4")),
        argument_case(program, "help, then the end of the options", {"--help", "--"}, printed_between(usage, manual)),
        argument_case(program, "a file name after the end of the options", {"--", "somefile"},
                      failure(2, refused(program, "somefile"))),
        argument_case(program, "help after the end of the options", {"--", "--help"},
                      failure(2, refused(program, "--help"))),
    };
}

}  // namespace testing_support
