/*
 * Cuts the report into lines, then checks them from the top down; the first mismatch gives false.
 */
#include "report_shape.hpp"

#include <vector>

namespace testing_support {

namespace {

bool is_location(std::string_view text) {
    if (text.size() != 8) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// The lines of `text`, which must end with `line_end`; nothing when it does not.
std::vector<std::string_view> split_lines(std::string_view text, std::string_view line_end) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(line_end);
        // An unterminated tail drops the lines already found too, so the caller's minimum count
        // rejects the report.
        if (end == std::string_view::npos) return {};
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + line_end.size());
    }
    return lines;
}

}  // namespace

bool is_runtime_error_report(std::string_view report, int code, std::string_view line_end) {
    const std::vector<std::string_view> lines = split_lines(report, line_end);
    if (lines.size() < 4 || !lines.back().empty()) return false;
    const std::string heading = "Runtime error " + std::to_string(code) + " at $";
    const std::string_view first = lines[0];
    if (first.substr(0, heading.size()) != heading) return false;
    // The heading matched, so this offset is within the line. A CR left over when `line_end` is LF
    // makes nine characters, which is_location refuses.
    const std::string_view location = first.substr(heading.size());
    if (!is_location(location) || lines[1] != "  $" + std::string(location)) return false;
    // Stops before the closing empty line: of four lines, only lines[2] is checked here.
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        // The prefix test comes first, so substr(3) cannot throw on a shorter line.
        if (lines[i].substr(0, 3) != "  $" || !is_location(lines[i].substr(3))) return false;
    }
    return true;
}

}  // namespace testing_support
