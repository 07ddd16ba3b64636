// What read(2) costs by where the buffer starts in its page: reads FILE from its start to its end
// in 1 MiB calls into a buffer OFFSET bytes past a page boundary, for each OFFSET in turn, ROUNDS
// times, and prints for each the median system and wall-clock time per 100 MB. The file should be
// in the page cache (run it once before), so that only the copy into the buffer is timed.
//
//     read_offset ROUNDS FILE OFFSET...    (each OFFSET below 8192)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t page = 4096;
constexpr std::size_t read_size = std::size_t{1} << 20;

double system_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
}

struct Pass {
    double system = 0;
    double wall = 0;
    std::size_t bytes = 0;
};

// One read of the whole file into `buffer`.
Pass read_file(const char* path, unsigned char* buffer) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        std::perror(path);
        std::exit(1);
    }
    Pass pass;
    const double system_before = system_seconds();
    const auto wall_before = std::chrono::steady_clock::now();
    for (ssize_t count; (count = ::read(fd, buffer, read_size)) > 0;) {
        pass.bytes += static_cast<std::size_t>(count);
    }
    pass.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    pass.system = system_seconds() - system_before;
    ::close(fd);
    return pass;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: read_offset ROUNDS FILE OFFSET...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const char* const path = argv[2];
    const int offsets = argc - 3;
    auto* const memory = static_cast<unsigned char*>(std::aligned_alloc(page, read_size + 2 * page));
    std::vector<std::vector<double>> system(static_cast<std::size_t>(offsets));
    std::vector<std::vector<double>> wall(static_cast<std::size_t>(offsets));
    std::size_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < offsets; ++i) {
            const std::size_t offset = std::strtoul(argv[3 + i], nullptr, 10) % (2 * page);
            const Pass pass = read_file(path, memory + offset);
            system[static_cast<std::size_t>(i)].push_back(pass.system);
            wall[static_cast<std::size_t>(i)].push_back(pass.wall);
            bytes = pass.bytes;
        }
    }
    const double per_100_mb = 1e8 / static_cast<double>(bytes);
    for (int i = 0; i < offsets; ++i) {
        std::printf("offset %5s: system %.4f s, wall %.4f s per 100 MB (median of %d)\n", argv[3 + i],
                    median(system[static_cast<std::size_t>(i)]) * per_100_mb,
                    median(wall[static_cast<std::size_t>(i)]) * per_100_mb, rounds);
    }
    std::free(memory);
    return 0;
}
