#include "common/command_line.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "in_process.hpp"

namespace {

using testing_support::program_line;

struct ShownCase {
    std::string_view name;
    std::string argument;
    std::string shown;
};

std::string repeated(std::string_view text, std::size_t times) {
    std::string whole;
    for (std::size_t i = 0; i < times; ++i) whole += text;
    return whole;
}

// The argument as the report shows it: control bytes (and DEL) as \xHH, every other byte as it is,
// and no more than its first 200 bytes, with "..." when there were more.
TEST(UnexpectedArgument, ShownOnItsLine) {
    const ShownCase cases[] = {
        {"plain", "x", "x"},
        {"a blank and a tilde", " ~", " ~"},
        {"a quote", "'", "'"},
        {"bytes above DEL", "\x80\xff", "\x80\xff"},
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
        testing_support::MemoryOutput errors;
        common::report_unexpected_argument("streamcost", c.argument, errors);
        EXPECT_EQ(errors.text, program_line("streamcost: unexpected argument '" + c.shown + "'") +
                                   program_line("Usage: streamcost [--help | --version] < INSTANCE"))
            << c.name;
    }
}

}  // namespace
