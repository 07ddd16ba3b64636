// run_limited AS FSIZE PROGRAM [ARGUMENT...]: runs PROGRAM (looked up on PATH when its name has no
// slash) under the address-space limit AS and the file-size limit FSIZE, in bytes; "-" leaves a
// limit as it is. posix_spawn cannot set limits in the child it starts, so the tests start this.
// Exits 127, with a line on standard error, when it cannot.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool set_limit(int resource, const char* text) {
    if (std::string_view(text) == "-") {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long bytes = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') {
        errno = EINVAL;
        return false;
    }
    const rlimit limit{bytes, bytes};
    return ::setrlimit(resource, &limit) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: run_limited AS FSIZE PROGRAM [ARGUMENT...]\n", stderr);
        return 127;
    }
    if (!set_limit(RLIMIT_AS, argv[1]) || !set_limit(RLIMIT_FSIZE, argv[2])) {
        std::fprintf(stderr, "run_limited: cannot set the limits %s %s: %s\n", argv[1], argv[2],
                     std::strerror(errno));
        return 127;
    }
    ::execvp(argv[3], argv + 3);
    std::fprintf(stderr, "run_limited: %s: %s\n", argv[3], std::strerror(errno));
    return 127;
}
