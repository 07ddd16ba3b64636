// The symbols the micro-benchmarks run on: random '0' and '1' bytes from a fixed seed, so that no
// branch predictor learns them and every machine times the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

inline constexpr std::uint64_t symbol_seed = 20261222;

inline std::vector<unsigned char> random_symbols(std::size_t count) {
    std::mt19937_64 random(symbol_seed);
    std::vector<unsigned char> symbols(count);
    for (unsigned char& symbol : symbols) {
        symbol = (random() & 1) != 0 ? '1' : '0';
    }
    return symbols;
}

}  // namespace bench
