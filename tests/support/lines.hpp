// One line as the programs write it, for the tests of both kinds: in process, and end to end.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// `text` and then `line_end`.
inline std::string line(std::string_view text, std::string_view line_end) {
    std::string whole(text);
    whole += line_end;
    return whole;
}

}  // namespace testing_support
