// The command line both programs share: they take no operands and no options but --help or
// --version, alone, and "--" may end the options.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "common/byte_io.hpp"
#include "common/fixed_text.hpp"

namespace common {

enum class Request {
    run,         // no arguments, or "--" alone: read the instance
    help,        // --help alone, or before "--"
    version,     // --version alone, or before "--"
    unexpected,  // anything else; nothing is read
};

struct CommandLine {
    Request request = Request::run;
    std::string_view unexpected;  // with Request::unexpected: the first argument that does not belong
};

// What `argv` asks for. --help and --version count only as the sole option, and "--" ends the
// options, so in "--help more" it is "more" that does not belong, and in "-- --help" "--help".
CommandLine read_command_line(int argc, const char* const* argv) noexcept;

// Room for the longest help text a program has.
inline constexpr std::size_t help_capacity = 1024;
using HelpText = FixedText<help_capacity>;

// --help's text: the usage line, the lines that describe the program, and where its manual
// page is; every line ends with the platform's line end. The manual page holds the rest, so
// that no second copy of it can fall out of step.
HelpText help_text(std::string_view program, std::span<const std::string_view> description) noexcept;

using VersionText = FixedText<256>;

// "PROGRAM (costtools) VERSION", the copyright and the licence, and that there is no warranty;
// every line ends with the platform's line end.
VersionText version_text(std::string_view program) noexcept;

// Writes "PROGRAM: unexpected argument 'ARGUMENT'" and the usage line to `errors`, as one write.
// Control bytes in the argument are shown as \xHH, so that the message stays on its line; a very
// long argument is cut, with "..." after its first bytes.
void report_unexpected_argument(std::string_view program, std::string_view argument, Output& errors) noexcept;

}  // namespace common
