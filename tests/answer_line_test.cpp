// The answer line both programs print: the value in plain decimal, then the platform's line end.
#include "common/answer_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr std::int64_t min_value = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t max_value = std::numeric_limits<std::int64_t>::max();

struct LineCase {
    std::int64_t value;
    std::string_view text;
};

TEST(AnswerLine, PlainDecimal) {
    // clang-format off
    const LineCase cases[] = {
        {0, "0"}, {-1, "-1"}, {9, "9"}, {10, "10"}, {99, "99"}, {100, "100"},
        {999999999999999999, "999999999999999999"}, {1000000000000000000, "1000000000000000000"},
        {max_value, "9223372036854775807"}, {min_value, "-9223372036854775808"},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        const common::AnswerLine line = common::format_answer_line(c.value);
        EXPECT_EQ(line.number(), c.text) << "value=" << c.value;
        EXPECT_EQ(line.whole(), std::string(c.text) + std::string(common::line_end)) << "value=" << c.value;
    }
}

}  // namespace
