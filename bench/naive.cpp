// The straightforward way to write streamcost, for comparison in bench/run.sh: formatted stream
// input into a std::string, a table of one std::vector per row, std::endl. It computes the same
// recurrence and prints the same answer for a valid instance; bad input gets no careful handling.
#include <algorithm>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Every sum wraps modulo 2^64; going through unsigned keeps the wrap defined behaviour.
long long add(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}

}  // namespace

int main() {
    long long symbol_count = 0;
    long long cross_cost = 0;
    long long switch_cost = 0;
    std::string symbols;
    std::cin >> symbol_count >> cross_cost >> switch_cost;
    if (symbol_count > 0) {
        std::cin >> symbols;
    }
    if (!std::cin || symbol_count < 0 || symbols.size() < static_cast<std::size_t>(symbol_count)) {
        std::cerr << "naive: bad input" << std::endl;
        return 1;
    }
    const auto n = static_cast<std::size_t>(symbol_count);

    std::vector<std::vector<long long>> rows(n + 1, std::vector<long long>(2));
    rows[0][0] = 0;
    rows[0][1] = switch_cost;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = symbols[i] == '0' ? 0 : 1;
        const std::size_t o = 1 - k;
        const std::vector<long long>& p = rows[i];
        std::vector<long long>& r = rows[i + 1];
        r[k] = std::min(add(p[k], 1), add(add(p[o], switch_cost), 1));
        r[o] = std::min(
            {add(p[o], cross_cost), add(add(add(p[o], switch_cost), 1), switch_cost), add(add(p[k], switch_cost), 1)});
    }
    std::cout << std::min(rows[n][0], rows[n][1]) << std::endl;
    return 0;
}
