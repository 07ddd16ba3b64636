// What the end-to-end tests of both programs share: standard streams in states a caller can
// leave them in, and the cases of the command line. Header-only, as it checks with GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"

namespace testing_support {

// Standard input a non-blocking pipe whose writer is slow and never closes it: the run must wait
// for each piece, and answer without waiting for an end that does not come.
inline ProcessOptions slow_nonblocking_input() {
    ProcessOptions options;
    options.nonblocking_stdin = true;
    options.input_piece = 3;
    options.input_pause_ms = 20;
    options.keep_stdin_open = true;
    options.timeout_seconds = 20;
    return options;
}

// Standard output a non-blocking pipe, full when the run starts and drained later: the run must
// wait until it takes the answer.
inline ProcessOptions full_nonblocking_output(ProcessOptions options = {}) {
    options.stdout_full_for_ms = 200;
    options.timeout_seconds = 20;
    return options;
}

// The states of the standard streams that both StreamStates tables run a program in, besides
// the files at the size limit.
struct StreamStateOptions {
    ProcessOptions full_device;      // standard output is /dev/full
    ProcessOptions closed_pipe;      // nobody reads the standard-output pipe
    ProcessOptions directory_input;  // standard input is a directory
    ProcessOptions slow_input = slow_nonblocking_input();
    ProcessOptions full_output = full_nonblocking_output();
    ProcessOptions both_nonblocking = full_nonblocking_output(slow_nonblocking_input());
};

inline StreamStateOptions stream_state_options() {
    StreamStateOptions states;
    states.full_device.stdout_path = "/dev/full";
    states.closed_pipe.close_stdout = true;
    states.directory_input.stdin_path = "/";
    return states;
}

// Which standard streams go to a file that has reached, or all but reached, the file-size limit.
enum class LimitedFile { none, out, err, both };

inline constexpr std::uint64_t file_size_limit = 4096;

inline bool limits_out(LimitedFile limited) { return limited == LimitedFile::out || limited == LimitedFile::both; }
inline bool limits_err(LimitedFile limited) { return limited == LimitedFile::err || limited == LimitedFile::both; }

// A file `room` bytes short of file_size_limit, to append the streams to.
inline std::string file_short_of_limit(std::size_t room) { return std::string(file_size_limit - room, 'x'); }

// `options` with the streams `limited` names appended to `path`, under file_size_limit.
inline ProcessOptions with_limited_file(ProcessOptions options, LimitedFile limited, const std::string& path) {
    if (limited != LimitedFile::none) {
        options.file_size_limit = file_size_limit;
    }
    if (limits_out(limited)) {
        options.stdout_path = path;
    }
    if (limits_err(limited)) {
        options.stderr_path = path;
    }
    return options;
}

struct ArgumentCase {
    std::string_view name;
    std::vector<std::string> arguments;
    int status;
    std::string out_first_line;  // both empty: nothing on standard output
    std::string out_last_line;
    std::string err;
};

// Runs `program` with the case's arguments on `input`, which it would answer, and which never
// ends: whatever the arguments ask for, the program must not read it.
inline void expect_argument_case(const std::string& program, std::string_view input, const ArgumentCase& c) {
    ProcessOptions options;
    options.arguments = c.arguments;
    options.keep_stdin_open = true;
    options.timeout_seconds = 20;
    const auto result = run_process(program, input, options);
    EXPECT_FALSE(result.timed_out) << c.name;
    EXPECT_EQ(result.signal, 0) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
    if (c.out_first_line.empty()) {
        EXPECT_EQ(result.out, "") << c.name;
    } else {
        EXPECT_EQ(result.out.substr(0, c.out_first_line.size()), c.out_first_line) << c.name;
        ASSERT_GE(result.out.size(), c.out_last_line.size()) << c.name;
        EXPECT_EQ(result.out.substr(result.out.size() - c.out_last_line.size()), c.out_last_line) << c.name;
    }
    EXPECT_EQ(result.err, c.err) << c.name;
}

// "PROGRAM: unexpected argument 'SHOWN'" and the usage line.
inline std::string refused(std::string_view program, std::string_view shown) {
    return line(std::string(program) + ": unexpected argument '" + std::string(shown) + "'") +
           line("Usage: " + std::string(program) + " [--help | --version] < INSTANCE");
}

// The command lines both programs read alike: --help and --version alone are answered, anything
// else is refused with status 2, naming the first argument that does not belong.
inline std::vector<ArgumentCase> shared_argument_cases(const std::string& program) {
    const std::string usage = line("Usage: " + program + " [--help | --version] < INSTANCE");
    const std::string manual = line("The manual page, " + program + "(1), says more: man " + program);
    const std::string version = line(program + " (costtools) " + COSTTOOLS_VERSION);
    return {
        {"help", {"--help"}, 0, usage, manual, ""},
        {"version", {"--version"}, 0, version, version, ""},
        // Once read from standard input regardless, as if the name meant nothing.
        {"a file name", {"somefile"}, 2, "", "", refused(program, "somefile")},
        {"a short option", {"-h"}, 2, "", "", refused(program, "-h")},
        {"help and more", {"--help", "more"}, 2, "", "", refused(program, "more")},
        {"version and help", {"--version", "--help"}, 2, "", "", refused(program, "--help")},
    };
}

}  // namespace testing_support
