// Writes one instance for the benchmarks: "COUNT CROSS SWITCH\n", COUNT random '0'/'1' symbols and
// a final "\n", which both programs read. Prints the number of '1' symbols.
//
//     make_instance PATH COUNT CROSS_COST SWITCH_COST SEED
//
// std::mt19937_64 is fully defined by the standard, so a seed gives the same file everywhere.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <typename Number>
std::optional<Number> parse(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int usage() {
    std::fputs("usage: make_instance PATH COUNT CROSS_COST SWITCH_COST SEED\n", stderr);
    return 2;
}

bool write_bytes(std::FILE* file, const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, file) == size;
}

// One random word gives 64 symbols, so writing a large file takes well under a second.
std::optional<std::uint64_t> write_symbols(std::FILE* file, std::uint64_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<char> chunk(std::size_t{1} << 20);
    std::uint64_t ones = 0;
    while (count != 0) {
        const std::size_t size = count < chunk.size() ? static_cast<std::size_t>(count) : chunk.size();
        for (std::size_t i = 0; i < size; i += 64) {
            const std::uint64_t bits = random();
            const std::size_t stop = size - i < 64 ? size - i : 64;
            for (std::size_t bit = 0; bit < stop; ++bit) {
                const bool one = ((bits >> bit) & 1) != 0;
                chunk[i + bit] = one ? '1' : '0';
                ones += one ? 1 : 0;
            }
        }
        if (!write_bytes(file, chunk.data(), size)) {
            return std::nullopt;
        }
        count -= size;
    }
    return ones;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        return usage();
    }
    const auto count = parse<std::uint64_t>(argv[2]);
    const auto cross_cost = parse<std::int64_t>(argv[3]);
    const auto switch_cost = parse<std::int64_t>(argv[4]);
    const auto seed = parse<std::uint64_t>(argv[5]);
    if (!count || !cross_cost || !switch_cost || !seed || *count > INT64_MAX) {
        return usage();
    }

    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_instance: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const std::string header =
        std::to_string(*count) + ' ' + std::to_string(*cross_cost) + ' ' + std::to_string(*switch_cost) + '\n';
    const bool header_written = write_bytes(file, header.data(), header.size());
    const std::optional<std::uint64_t> ones = header_written ? write_symbols(file, *count, *seed) : std::nullopt;
    const bool written = ones && write_bytes(file, "\n", 1);
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_instance: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(*ones));
    return 0;
}
