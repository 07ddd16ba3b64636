// The forms of the lines a program may write on standard error, as its manual page lists them
// in DIAGNOSTICS, read from the page's Markdown copy (docs/PROGRAM.1.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One entry of DIAGNOSTICS: the literal pieces between its placeholders (NAME, TEXT, ...), each of
// which stands for any bytes. A line of one piece has no placeholder.
struct LineForm {
    std::vector<std::string> pieces;
};

// The entries of the DIAGNOSTICS section of the Markdown page at `path`: every item of its lists
// whose head is code, such as "`streamcost: symbols: expected` *N*". Empty when the file cannot
// be read or has no such section.
std::vector<LineForm> page_diagnostics(const std::string& path);

// True when `line` has the form `form`.
bool has_form(std::string_view line, const LineForm& form);

// The form among `forms` that `line` has, or nullptr.
const LineForm* form_of(std::string_view line, const std::vector<LineForm>& forms);

}  // namespace testing_support
