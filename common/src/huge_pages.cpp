/*
 * Passes the range to madvise with MADV_HUGEPAGE where the Linux headers define it, and otherwise
 * does nothing.
 */
#include "common/huge_pages.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace common {

#if defined(__linux__) && defined(MADV_HUGEPAGE)

void advise_huge_pages(void* begin, std::size_t size) noexcept { ::madvise(begin, size, MADV_HUGEPAGE); }

#else

void advise_huge_pages(void*, std::size_t) noexcept {}

#endif

}  // namespace common
