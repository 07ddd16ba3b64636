// Runs one or more programs several times each with standard input read from a file, taking them
// in turn (first, second, ..., then second, third, ..., first), so that a change in the machine's
// load over the run falls on all of them alike, and each follows each other one as often. Prints one line per program,
// in the order given:
//
//     MEDIAN_S MIN_S MAX_S PEAK_KIB MINOR_FAULTS MAJOR_FAULTS OUTPUT
//
// Wall-clock seconds from fork to reaping, over the timed runs; the largest peak resident set of
// any run (getrusage's ru_maxrss of the child, so nothing of this process is counted); the median
// page-fault counts; and the program's standard output with its line end removed. Every run must
// exit with status 0 and each program print the same output every time, or nothing is printed and
// the exit status is 1.
//
//     measure [--runs N] [--warmups N] INPUT_FILE PROGRAM [ARGUMENT...] [--and PROGRAM [ARGUMENT...]]...
//
// The warm-up rounds (one by default) are not timed; they bring the input file into the page cache.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Sample {
    double seconds = 0;
    long peak_kib = 0;
    long minor_faults = 0;
    long major_faults = 0;
    std::string output;
};

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "measure: %s\n", message.c_str());
    std::exit(1);
}

// In the child: standard input from the file, standard output into the pipe, then the program.
[[noreturn]] void start_child(const char* input_path, int output_fd, char** argv) {
    const int input_fd = ::open(input_path, O_RDONLY);
    if (input_fd < 0 || ::dup2(input_fd, 0) < 0 || ::dup2(output_fd, 1) < 0) {
        std::fprintf(stderr, "measure: cannot redirect %s: %s\n", input_path, std::strerror(errno));
        ::_exit(127);
    }
    ::close(input_fd);
    ::close(output_fd);
    ::execvp(argv[0], argv);
    std::fprintf(stderr, "measure: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            text.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return text;
        }
    }
}

Sample run_once(const char* input_path, char** argv) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        die(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        die(std::string("cannot fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        start_child(input_path, pipe_fds[1], argv);
    }
    ::close(pipe_fds[1]);
    Sample sample;
    sample.output = read_all(pipe_fds[0]);
    ::close(pipe_fds[0]);

    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            die(std::string("cannot wait: ") + std::strerror(errno));
        }
    }
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        die(std::string(argv[0]) + " failed (status " + std::to_string(status) + ")");
    }
    sample.seconds = std::chrono::duration<double>(stop - start).count();
    sample.peak_kib = usage.ru_maxrss;
    sample.minor_faults = usage.ru_minflt;
    sample.major_faults = usage.ru_majflt;
    while (!sample.output.empty() && (sample.output.back() == '\n' || sample.output.back() == '\r')) {
        sample.output.pop_back();
    }
    return sample;
}

// The middle value; with an even count, the mean of the two middle ones.
template <typename Value>
double median(std::vector<Value> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) {
        return static_cast<double>(values[middle]);
    }
    return (static_cast<double>(values[middle - 1]) + static_cast<double>(values[middle])) / 2;
}

std::optional<int> parse_count(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

[[noreturn]] void usage() {
    die("usage: measure [--runs N] [--warmups N] INPUT_FILE PROGRAM [ARGUMENT...] [--and PROGRAM [ARGUMENT...]]...");
}

// The programs' argument vectors: the words between "--and" separators, each ended by a null.
std::vector<std::vector<char*>> split_programs(int argc, char** argv, int first) {
    std::vector<std::vector<char*>> programs(1);
    for (int i = first; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--and") {
            programs.emplace_back();
        } else {
            programs.back().push_back(argv[i]);
        }
    }
    for (std::vector<char*>& program : programs) {
        if (program.empty()) {
            usage();
        }
        program.push_back(nullptr);
    }
    return programs;
}

void print_summary(const std::vector<Sample>& samples) {
    std::vector<double> seconds;
    std::vector<long> minor_faults;
    std::vector<long> major_faults;
    long peak_kib = 0;
    for (const Sample& sample : samples) {
        seconds.push_back(sample.seconds);
        minor_faults.push_back(sample.minor_faults);
        major_faults.push_back(sample.major_faults);
        peak_kib = std::max(peak_kib, sample.peak_kib);
    }
    std::printf("%.6f %.6f %.6f %ld %.0f %.0f %s\n", median(seconds), *std::min_element(seconds.begin(), seconds.end()),
                *std::max_element(seconds.begin(), seconds.end()), peak_kib, median(minor_faults), median(major_faults),
                samples.front().output.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int warmups = 1;
    int next = 1;
    while (next + 1 < argc &&
           (std::string_view(argv[next]) == "--runs" || std::string_view(argv[next]) == "--warmups")) {
        const std::optional<int> value = parse_count(argv[next + 1]);
        if (!value) {
            usage();
        }
        (std::string_view(argv[next]) == "--runs" ? runs : warmups) = *value;
        next += 2;
    }
    if (argc - next < 2 || runs < 1) {
        usage();
    }
    const char* const input_path = argv[next];
    std::vector<std::vector<char*>> programs = split_programs(argc, argv, next + 1);

    for (int i = 0; i < warmups; ++i) {
        for (std::vector<char*>& program : programs) {
            run_once(input_path, program.data());
        }
    }
    std::vector<std::vector<Sample>> samples(programs.size());
    for (int i = 0; i < runs; ++i) {
        // Each round starts one program further on, so that each program follows each other one
        // as often (the one before can leave the kernel work, freeing its memory, say).
        for (std::size_t turn = 0; turn < programs.size(); ++turn) {
            const std::size_t p = (turn + static_cast<std::size_t>(i)) % programs.size();
            samples[p].push_back(run_once(input_path, programs[p].data()));
            if (samples[p].back().output != samples[p].front().output) {
                die(std::string(programs[p][0]) + " printed \"" + samples[p].front().output + "\", then \"" +
                    samples[p].back().output + "\"");
            }
        }
    }
    for (const std::vector<Sample>& program_samples : samples) {
        print_summary(program_samples);
    }
    return 0;
}
