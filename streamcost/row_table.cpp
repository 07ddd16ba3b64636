#include "row_table.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "costcore/huge_pages.hpp"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace streamcost {

namespace {

using costcore::huge_page_size;

constexpr std::size_t row_size = sizeof(costcore::CostRow);

std::optional<std::size_t> table_bytes(std::uint64_t row_count) {
    if (row_count == 0 || row_count > std::numeric_limits<std::size_t>::max() / row_size) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(row_count) * row_size;
}

}  // namespace

#ifdef _WIN32

// Windows commits what it allocates, so a block too large simply fails.
std::optional<RowTable> RowTable::create(std::uint64_t row_count) {
    const std::optional<std::size_t> bytes = table_bytes(row_count);
    if (!bytes) {
        return std::nullopt;
    }
    void* block = std::calloc(*bytes / row_size, row_size);
    if (block == nullptr) {
        return std::nullopt;
    }
    return RowTable(static_cast<costcore::CostRow*>(block), block, *bytes);
}

void RowTable::release() noexcept { std::free(block_); }

#else

namespace {

std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace

// An anonymous mapping is zeroed by the kernel and only costs memory where it is touched. The
// mapping is padded so that the rows can start on a huge-page boundary.
std::optional<RowTable> RowTable::create(std::uint64_t row_count) {
    const std::optional<std::size_t> bytes = table_bytes(row_count);
    if (!bytes || *bytes > physical_memory_bytes() ||
        *bytes > std::numeric_limits<std::size_t>::max() - 2 * huge_page_size) {
        return std::nullopt;
    }
    const std::size_t block_size = *bytes + huge_page_size;
    void* block =
        ::mmap(nullptr, block_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return std::nullopt;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (address + huge_page_size - 1) & ~(huge_page_size - 1);
    const std::size_t rounded = (*bytes + huge_page_size - 1) & ~(huge_page_size - 1);
    costcore::advise_huge_pages(reinterpret_cast<void*>(aligned),
                                std::min(rounded, block_size - (aligned - address)));
    return RowTable(reinterpret_cast<costcore::CostRow*>(aligned), block, block_size);
}

void RowTable::release() noexcept { ::munmap(block_, block_size_); }

#endif

RowTable::RowTable(RowTable&& other) noexcept
    : rows_(std::exchange(other.rows_, nullptr)), block_(std::exchange(other.block_, nullptr)),
      block_size_(std::exchange(other.block_size_, 0)) {}

RowTable& RowTable::operator=(RowTable&& other) noexcept {
    if (this != &other) {
        if (block_ != nullptr) {
            release();
        }
        rows_ = std::exchange(other.rows_, nullptr);
        block_ = std::exchange(other.block_, nullptr);
        block_size_ = std::exchange(other.block_size_, 0);
    }
    return *this;
}

RowTable::~RowTable() {
    if (block_ != nullptr) {
        release();
    }
}

}  // namespace streamcost
