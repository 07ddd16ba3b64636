#include "costcore/huge_pages.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace costcore {

void advise_huge_pages([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(begin, size, MADV_HUGEPAGE);
#endif
}

}  // namespace costcore
