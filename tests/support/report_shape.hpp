// Checks the shape of linecost's runtime error report, whatever the addresses in it.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// True when `report` is "Runtime error CODE at $HHHHHHHH", then "  $HHHHHHHH" with the same
// digits, then at least one more "  $HHHHHHHH" line, then an empty line, every line ending with
// `line_end`, and nothing else.
bool is_runtime_error_report(std::string_view report, int code, std::string_view line_end);

}  // namespace testing_support
