// Large tables are first touched row by row, and on small pages the page faults cost more than
// the recurrence itself. Both programs ask for huge pages where the kernel offers them.
#pragma once

#include <cstddef>

namespace common {

// The huge-page size the tables are aligned to, fixed when the program is built: 2 MiB, that of
// x86-64 and of aarch64 with 4 KiB pages. Every other architecture gets the same: it is a multiple
// of s390x's 1 MiB huge pages, and where the kernel's are larger (512 MiB on aarch64 with 64 KiB
// pages) or there are none, a table so aligned gets small pages, which costs speed only.
inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;

// The alignment an object in static storage can ask for so that it may get huge pages. Windows
// object files cannot align beyond 8 KiB, and there the advice does nothing anyway.
#ifdef _WIN32
inline constexpr std::size_t static_storage_alignment = 4096;
#else
inline constexpr std::size_t static_storage_alignment = huge_page_size;
#endif

// Asks the kernel to back [begin, begin + size) with huge pages; `begin` should be aligned to
// huge_page_size. A refusal (no transparent huge pages, another platform) changes nothing but
// speed, so it is not reported.
void advise_huge_pages(void* begin, std::size_t size) noexcept;

}  // namespace common
