// failing_input BYTES PROGRAM [ARGUMENT...]: runs PROGRAM (looked up on PATH when its name has no
// slash) with a standard input that gives BYTES and then fails: the read after them ends with
// EIO, as a read of a failing disk does. Exits with PROGRAM's status, or 127, with a line on
// standard error, when it cannot run it.
//
// The input is this process's own memory, read through /proc/self/mem: BYTES stand at the end
// of a mapped page whose next page is unmapped, and a read of an unmapped page fails with EIO.
// The descriptor names this process's memory, not the child's, so this process waits for the
// child rather than executing PROGRAM itself.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int cannot(const char* what) {
    std::fprintf(stderr, "failing_input: %s: %s\n", what, std::strerror(errno));
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: failing_input BYTES PROGRAM [ARGUMENT...]\n", stderr);
        return 127;
    }
    const std::size_t size = std::strlen(argv[1]);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (size + page - 1) / page + 1;
    void* mapped = ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return cannot("mmap");
    }
    char* const hole = static_cast<char*>(mapped) + (pages - 1) * page;
    if (::munmap(hole, page) != 0) {
        return cannot("munmap");
    }
    std::memcpy(hole - size, argv[1], size);

    const int memory = ::open("/proc/self/mem", O_RDONLY);
    if (memory < 0) {
        return cannot("/proc/self/mem");
    }
    if (::lseek(memory, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(hole - size)), SEEK_SET) < 0) {
        return cannot("lseek");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return cannot("fork");
    }
    if (child == 0) {
        ::dup2(memory, 0);
        ::close(memory);
        ::execvp(argv[2], argv + 2);
        cannot(argv[2]);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return cannot("waitpid");
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
