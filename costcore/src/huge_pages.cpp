/*
 * Asks Linux for the size of its transparent huge pages and advises it to back a memory block with
 * them; on other platforms the size is 0 and the advice does nothing.
 */
#include "costcore/huge_pages.hpp"

#if defined(__linux__)
#include <charconv>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace costcore {

#if defined(__linux__)

std::size_t transparent_huge_page_size() noexcept {
    const int fd = ::open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[32];
    const ssize_t count = ::read(fd, text, sizeof text);
    ::close(fd);
    if (count <= 0) {
        return 0;
    }
    std::size_t size = 0;
    // read() adds no terminating null, so the end is passed explicitly; parsing stops at the first
    // non-digit, so "2097152\n" gives 2097152.
    const auto result = std::from_chars(text, text + count, size);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    // Anything but a power of two above the page size is not a huge-page size.
    if (result.ec != std::errc() || page_size <= 0 || size <= static_cast<std::size_t>(page_size) ||
        (size & (size - 1)) != 0) {
        return 0;
    }
    return size;
}

// The result of madvise is dropped, since refused advice leaves the memory usable as before.
void advise_huge_pages(void* begin, std::size_t size) noexcept {
#if defined(MADV_HUGEPAGE)
    ::madvise(begin, size, MADV_HUGEPAGE);
#endif
}

#else

std::size_t transparent_huge_page_size() noexcept { return 0; }

void advise_huge_pages(void*, std::size_t) noexcept {}

#endif

}  // namespace costcore
