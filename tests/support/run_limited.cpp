// run_limited AS FSIZE NOFILE STACK PROGRAM [ARGUMENT...]: runs PROGRAM (looked up on PATH when its
// name has no slash) under the address-space limit AS, the file-size limit FSIZE and the stack
// limit STACK, in bytes, and the soft descriptor limit NOFILE (its hard limit is left as it is, as
// a sandbox does); "-" leaves a limit as it is. posix_spawn cannot set limits in the child it starts, so the tests
// start this. Exits 127, with a line on standard error, when it cannot.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The number in `text`, or nothing for "-"; false when `text` is neither.
bool parse_limit(const char* text, std::optional<rlim_t>& limit) {
    if (std::string_view(text) == "-") {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') {
        errno = EINVAL;
        return false;
    }
    limit = static_cast<rlim_t>(value);
    return true;
}

bool set_limit(int resource, const char* text, bool soft_only) {
    std::optional<rlim_t> value;
    if (!parse_limit(text, value)) {
        return false;
    }
    if (!value) {
        return true;
    }
    rlimit limit{*value, *value};
    if (soft_only) {
        if (::getrlimit(resource, &limit) != 0) {
            return false;
        }
        limit.rlim_cur = *value;
    }
    return ::setrlimit(resource, &limit) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fputs("usage: run_limited AS FSIZE NOFILE STACK PROGRAM [ARGUMENT...]\n", stderr);
        return 127;
    }
    // The stack limit applies to the program's own stack from exec on: the kernel sizes the new
    // image's stack region by it.
    if (!set_limit(RLIMIT_AS, argv[1], false) || !set_limit(RLIMIT_FSIZE, argv[2], false) ||
        !set_limit(RLIMIT_NOFILE, argv[3], true) || !set_limit(RLIMIT_STACK, argv[4], false)) {
        std::fprintf(stderr, "run_limited: cannot set the limits %s %s %s %s: %s\n", argv[1], argv[2], argv[3], argv[4],
                     std::strerror(errno));
        return 127;
    }
    ::execvp(argv[5], argv + 5);
    std::fprintf(stderr, "run_limited: %s: %s\n", argv[5], std::strerror(errno));
    return 127;
}
