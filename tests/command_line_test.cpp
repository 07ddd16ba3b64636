/*
 * Checks how the command line is read, what the version and help texts say, and how an argument
 * that does not belong is reported. The first and last tests run through tables of cases and add
 * the case name to a failure; the two between them each examine one text. Reading starts from a
 * list of arguments and ends in a request and an unexpected argument, while reporting starts from
 * the argument itself and captures the output in memory.
 */
#include "common/command_line.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "in_process.hpp"

namespace {

using common::Request;
using testing_support::line;

// One row of the reading table. An empty `unexpected` goes with an accepted command line, but also
// with a refused argument that is itself empty, so `request` has to be compared as well to tell
// the two apart.
struct CommandCase {
    std::string_view name;
    // Leaves out the program name, which the loop passes separately.
    std::vector<const char*> arguments;
    Request request;
    std::string_view unexpected;
};

// --help and --version count only alone, "--" ends the options, and the first argument that does
// not belong is the one a refusal names.
TEST(CommandLine, ReadsTheRequest) {
    const CommandCase cases[] = {
        {"no arguments", {}, Request::run, ""},
        {"the end of the options alone", {"--"}, Request::run, ""},
        {"help", {"--help"}, Request::help, ""},
        {"version", {"--version"}, Request::version, ""},
        {"help, then the end of the options", {"--help", "--"}, Request::help, ""},
        {"version, then the end of the options", {"--version", "--"}, Request::version, ""},
        {"an operand after the end of the options", {"--", "x"}, Request::unexpected, "x"},
        {"help after the end of the options", {"--", "--help"}, Request::unexpected, "--help"},
        {"the end of the options twice", {"--", "--"}, Request::unexpected, "--"},
        {"an operand after help and the end", {"--help", "--", "x"}, Request::unexpected, "x"},
        {"the end of the options after an operand", {"x", "--"}, Request::unexpected, "x"},
        {"help and more", {"--help", "more"}, Request::unexpected, "more"},
        {"help twice", {"--help", "--help"}, Request::unexpected, "--help"},
        {"version and help", {"--version", "--help"}, Request::unexpected, "--help"},
        {"three dashes", {"---"}, Request::unexpected, "---"},
        {"one dash", {"-"}, Request::unexpected, "-"},
        {"an empty argument", {""}, Request::unexpected, ""},
        {"an empty argument after the end", {"--", ""}, Request::unexpected, ""},
    };
    for (const CommandCase& c : cases) {
        const common::CommandLine command = testing_support::command_line("streamcost", c.arguments);
        EXPECT_EQ(command.request, c.request) << c.name;
        EXPECT_EQ(command.unexpected, c.unexpected) << c.name;
    }
}

// The name, package and version, then the copyright and licence, then that there is no warranty.
TEST(CommandLine, VersionTextNamesTheLicence) {
    // The copy into a string matters: the object that `view()` is called on is a temporary, gone
    // at the end of this statement.
    const std::string text(common::version_text("linecost").view());
    const std::string first = "linecost (costtools) ";
    // What follows this prefix on the first line is not compared, so a new version number does not
    // break the test.
    ASSERT_EQ(text.substr(0, first.size()), first);
    const std::string rest = line("Copyright (c) 2026 The costtools authors. Licence: MIT.") +
                             line("This is free software: you are free to change and redistribute it.") +
                             line("There is NO WARRANTY, to the extent permitted by law.");
    // Has to come before the subtractions below: the sizes are unsigned, so a text shorter than
    // `rest` would wrap round to a huge position and `substr` would throw.
    ASSERT_GE(text.size(), rest.size());
    EXPECT_EQ(text.substr(text.size() - rest.size()), rest);
    // The first line end must sit directly before `rest`. With a one-byte line end, a first line
    // of 30 bytes and a `rest` of 150, the text has 181 bytes and the line end is found at 181 -
    // 150 - 1 = 30.
    EXPECT_EQ(text.find(common::line_end), text.size() - rest.size() - common::line_end.size())
        << "the version is on the first line alone";
}

// The usage line, the description as given, and where the manual page is.
TEST(CommandLine, HelpTextPointsToTheManualPage) {
    const std::array<std::string_view, 2> description = {"One.", "Two."};
    // Compares the whole text, so an extra line or a changed order of the description fails too.
    EXPECT_EQ(common::help_text("linecost", description).view(),
              line("Usage: linecost [--help | --version] < INSTANCE") + line("One.") + line("Two.") +
                  line("The manual page, linecost(1), says more: man linecost"));
}

// `shown` holds only what stands between the single quotes of the report; the test adds the rest.
struct ShownCase {
    std::string_view name;
    std::string argument;
    std::string shown;
};

// Needed because the string constructor repeats a single character, while an escape such as \x01
// is four; zero times gives an empty string.
std::string repeated(std::string_view text, std::size_t times) {
    std::string whole;
    for (std::size_t i = 0; i < times; ++i) whole += text;
    return whole;
}

// The argument as the report shows it: printable ASCII as it is but for '"' and '\\', those two and
// every other byte as \xHH, and no more than its first 200 bytes, with "..." when there were more;
// then the usage line and the way to --help.
TEST(UnexpectedArgument, ShownOnItsLine) {
    // The limit counts bytes of the argument, not of the output: 200 control bytes become 800
    // characters with no "..." after them. A literal converts to a string only up to its first
    // zero byte, so a case containing one would need an explicit length.
    const ShownCase cases[] = {
        {"plain", "x", "x"},
        {"a blank and a tilde", " ~", " ~"},
        {"a quote", "'", "'"},
        {"bytes above DEL", "\x80\xff", "\\x80\\xff"},
        {"a letter in UTF-8", "\xc3\xa9", "\\xc3\\xa9"},
        {"a double quote and a backslash", "\"\\", "\\x22\\x5c"},
        {"a byte above DEL as the 200th", std::string(199, 'a') + "\x80", std::string(199, 'a') + "\\x80"},
        {"the last control byte and DEL", "\x1f\x7f", "\\x1f\\x7f"},
        {"line ends and a tab", "\x01\n\r\t", "\\x01\\x0a\\x0d\\x09"},
        {"200 bytes", std::string(200, 'a'), std::string(200, 'a')},
        {"201 bytes", std::string(201, 'a'), std::string(200, 'a') + "..."},
        {"a control byte as the 200th", std::string(199, 'a') + "\x7f", std::string(199, 'a') + "\\x7f"},
        {"a control byte as the 201st", std::string(200, 'a') + "\x01", std::string(200, 'a') + "..."},
        {"200 control bytes", std::string(200, '\x01'), repeated("\\x01", 200)},
        {"201 control bytes", std::string(201, '\x1f'), repeated("\\x1f", 200) + "..."},
    };
    for (const ShownCase& c : cases) {
        // A new output for each case, so that the exact comparison sees one report alone.
        testing_support::MemoryOutput errors;
        common::report_unexpected_argument("streamcost", c.argument, errors);
        EXPECT_EQ(errors.text, line("streamcost: unexpected argument '" + c.shown + "'") +
                                   line("Usage: streamcost [--help | --version] < INSTANCE") +
                                   line("Try 'streamcost --help' for more information."))
            << c.name;
    }
}

}  // namespace
