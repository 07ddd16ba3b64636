/*
 * Turns argv into a request and builds the texts that answer it. The parsed result holds a view
 * into argv, not a copy, so the argument strings must outlive it. Each text is built in a fixed
 * buffer that drops what does not fit, and the help text and the unexpected-argument message share
 * one usage line. Only that message is written out here; the other two texts go back to the
 * caller.
 */
#include "common/command_line.hpp"

namespace common {

namespace {

// More of an argument than this is not shown.
constexpr std::size_t shown_argument_bytes = 200;

template <std::size_t Capacity>
void append_usage_line(FixedText<Capacity>& text, std::string_view program) {
    text.append("Usage: ").append(program).append(" [--help | --version] < INSTANCE").end_line();
}

template <std::size_t Capacity>
void append_shown(FixedText<Capacity>& text, std::string_view argument) {
    // The cut is made on the raw bytes, before escaping, so it never splits a \xHH: of 201 bytes,
    // 200 are shown and "..." follows.
    text.append_escaped(argument.substr(0, shown_argument_bytes));
    if (argument.size() > shown_argument_bytes) {
        text.append("...");
    }
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv) noexcept {
    CommandLine command;
    // Index of the first argument not yet accounted for; with argc 0 or 1 every test below fails
    // and the default request, run, stands.
    int next = 1;
    if (next < argc) {
        const std::string_view first = argv[next];
        if (first == "--help" || first == "--version") {
            command.request = first == "--help" ? Request::help : Request::version;
            ++next;
        }
    }
    if (next < argc && std::string_view(argv[next]) == "--") {
        ++next;
    }
    if (next < argc) {
        return {Request::unexpected, argv[next]};
    }
    return command;
}

HelpText help_text(std::string_view program, std::span<const std::string_view> description) noexcept {
    HelpText text;
    append_usage_line(text, program);
    for (const std::string_view line : description) {
        text.append(line).end_line();
    }
    text.append("The manual page, ").append(program).append("(1), says more: man ").append(program).end_line();
    return text;
}

VersionText version_text(std::string_view program) noexcept {
    VersionText text;
    text.append(program).append(" (costtools) ").append(COSTTOOLS_VERSION).end_line();
    // The holder as LICENSE names it.
    text.append("Copyright (c) 2026 The costtools authors. Licence: MIT.").end_line();
    text.append("This is free software: you are free to change and redistribute it.").end_line();
    text.append("There is NO WARRANTY, to the extent permitted by law.").end_line();
    return text;
}

void report_unexpected_argument(std::string_view program, std::string_view argument, Output& errors) noexcept {
    // An escaped byte takes four characters, so 200 shown bytes need at most 800; the other 256
    // are for the fixed wording and the program name, which appears three times.
    FixedText<shown_argument_bytes * 4 + 256> text;
    text.append(program).append(": unexpected argument '");
    append_shown(text, argument);
    text.append('\'').end_line();
    append_usage_line(text, program);
    text.append("Try '").append(program).append(" --help' for more information.").end_line();
    write_all(errors, text.view());
}

}  // namespace common
