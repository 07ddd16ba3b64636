// Both programs answer every instance both can read with the same line.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "in_process.hpp"
#include "linecost/line_syntax.hpp"
#include "solvers.hpp"
#include "streamcost/token_reader.hpp"

namespace {

testing_support::Outcome answer_of(testing_support::SolveInstance* solve, const std::string& input) {
    // A fresh MemoryInput for each call, so that both programs read the text from its start.
    testing_support::MemoryInput source(input);
    return testing_support::run_on(solve, source);
}

// Any byte but the six white-space bytes and linecost's end mark.
char random_symbol(std::mt19937_64& random) {
    for (;;) {
        const auto byte = static_cast<unsigned char>(random());
        if (!streamcost::is_white_space(byte) && byte != linecost::end_mark) {
            // About half the symbols are 0 or 1, the rest whatever allowed byte was drawn, bytes
            // above 0x7f among them.
            return static_cast<char>(random() % 2 == 0 ? "01"[random() % 2] : byte);
        }
    }
}

long long random_cost(std::mt19937_64& random) {
    switch (random() % 3) {
    case 0:
        // The cast comes before the subtraction to keep it signed: the result runs from -5 to 15,
        // where unsigned arithmetic would wrap.
        return static_cast<long long>(random() % 21) - 5;
    case 1:
        return static_cast<long long>(random() % 2001) - 1000;
    default:
        return static_cast<long long>(random());
    }
}

TEST(Agreement, RandomInstances) {
    std::mt19937_64 random(1222);
    for (int trial = 0; trial < 400; ++trial) {
        // Five long instances of 99998 to 100000 symbols, then short ones of 0 to 299.
        const std::size_t count = trial < 5 ? 100'000 - random() % 3 : random() % 300;
        std::string symbols;
        // Up to three symbols beyond the count, which must not change either answer.
        const std::size_t length = count + random() % 4;
        for (std::size_t i = 0; i < length; ++i) symbols += random_symbol(random);
        const std::string input = std::to_string(count) + " " + std::to_string(random_cost(random)) + " " +
                                  std::to_string(random_cost(random)) + "\n" + symbols + "\n";
        const testing_support::Outcome stream = answer_of(&testing_support::solve_with_streamcost, input);
        const testing_support::Outcome line = answer_of(&testing_support::solve_with_linecost, input);
        // Both statuses are checked before the output, so that two failures with equal output do
        // not pass for agreement.
        ASSERT_EQ(stream.status, 0) << "trial " << trial;
        ASSERT_EQ(line.status, 0) << "trial " << trial;
        ASSERT_EQ(stream.out, line.out) << "trial " << trial << " input head \"" << input.substr(0, 80) << "\"";
    }
}

}  // namespace
