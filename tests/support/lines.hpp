// One line as the programs write it, for the tests of both kinds. A program run in this process
// ends its lines with this build's line end, the default; one run as a process, with the line end
// of the build under test (expected_line_end(), process.hpp), which may be another platform's.
#pragma once

#include <string>
#include <string_view>

#include "common/line_end.hpp"

namespace testing_support {

// `text` and then `line_end`.
inline std::string line(std::string_view text, std::string_view line_end = common::line_end) {
    std::string whole(text);
    whole += line_end;
    return whole;
}

}  // namespace testing_support
