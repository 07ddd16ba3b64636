// The platform's line end, which ends every line either program writes: the answer line, the
// failure messages and reports, and the text of --help and --version.
#pragma once

#include <string_view>

namespace common {

#ifdef _WIN32
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr std::string_view line_end = "\n";
#endif

}  // namespace common
