#include "row_table.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "common/huge_pages.hpp"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace streamcost {

namespace {

constexpr std::size_t row_size = sizeof(costcore::CostRow);

// The table's size in bytes, when it has one that fits in the address space and in memory.
std::optional<std::size_t> table_bytes(std::uint64_t row_count, std::optional<std::uint64_t> memory_bytes) {
    if (row_count == 0 || row_count > std::numeric_limits<std::size_t>::max() / row_size) {
        return std::nullopt;
    }
    const std::size_t bytes = static_cast<std::size_t>(row_count) * row_size;
    if (memory_bytes && bytes > *memory_bytes) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<std::uint64_t> memory_of(long pages, long page_size) noexcept {
    if (pages <= 0 || page_size <= 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

#ifdef _WIN32

std::optional<std::uint64_t> physical_memory() noexcept { return std::nullopt; }

// Windows commits what it allocates, so a table too large simply fails.
std::optional<RowTable> RowTable::create(std::uint64_t row_count, std::optional<std::uint64_t> memory_bytes) {
    const std::optional<std::size_t> bytes = table_bytes(row_count, memory_bytes);
    if (!bytes) {
        return std::nullopt;
    }
    void* memory = std::calloc(*bytes / row_size, row_size);
    if (memory == nullptr) {
        return std::nullopt;
    }
    return RowTable(static_cast<costcore::CostRow*>(memory), memory, *bytes);
}

void RowTable::release() noexcept { std::free(mapping_); }

#else

std::optional<std::uint64_t> physical_memory() noexcept {
    static const std::optional<std::uint64_t> memory = memory_of(::sysconf(_SC_PHYS_PAGES), ::sysconf(_SC_PAGESIZE));
    return memory;
}

namespace {

// An anonymous mapping is zeroed by the kernel and only costs memory where it is touched.
void* map_zeroed(std::size_t size) {
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapping == MAP_FAILED ? nullptr : mapping;
}

}  // namespace

// A table that fills at least one huge page is mapped with a huge page to spare, so that its rows
// can start on a huge-page boundary. Should that much address space not be had, the table is
// mapped as it is: alignment only buys speed.
std::optional<RowTable> RowTable::create(std::uint64_t row_count, std::optional<std::uint64_t> memory_bytes) {
    const std::optional<std::size_t> bytes = table_bytes(row_count, memory_bytes);
    if (!bytes) {
        return std::nullopt;
    }
    constexpr std::size_t huge_page = common::huge_page_size;
    const bool uses_huge_pages = *bytes >= huge_page;
    if (uses_huge_pages && *bytes <= std::numeric_limits<std::size_t>::max() - huge_page) {
        const std::size_t mapping_size = *bytes + huge_page;
        if (void* mapping = map_zeroed(mapping_size)) {
            const auto address = reinterpret_cast<std::uintptr_t>(mapping);
            const std::uintptr_t aligned = (address + huge_page - 1) & ~(huge_page - 1);
            const std::size_t rounded = (*bytes + huge_page - 1) & ~(huge_page - 1);
            common::advise_huge_pages(reinterpret_cast<void*>(aligned),
                                      std::min(rounded, mapping_size - (aligned - address)));
            return RowTable(reinterpret_cast<costcore::CostRow*>(aligned), mapping, mapping_size);
        }
    }
    void* mapping = map_zeroed(*bytes);
    if (mapping == nullptr) {
        return std::nullopt;
    }
    if (uses_huge_pages) {
        common::advise_huge_pages(mapping, *bytes);
    }
    return RowTable(static_cast<costcore::CostRow*>(mapping), mapping, *bytes);
}

void RowTable::release() noexcept { ::munmap(mapping_, mapping_size_); }

#endif

RowTable::RowTable(RowTable&& other) noexcept
    : rows_(std::exchange(other.rows_, nullptr)), mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)) {}

RowTable::~RowTable() {
    if (mapping_ != nullptr) {
        release();
    }
}

}  // namespace streamcost
