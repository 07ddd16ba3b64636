// The table of rows, one per prefix of the symbols, made at full length before any symbol is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "costcore/recurrence.hpp"

namespace streamcost {

// The physical memory a system reports as its page count and page size, in bytes; nothing when
// either is unknown (not positive).
std::optional<std::uint64_t> memory_of(long pages, long page_size) noexcept;

// This machine's physical memory, asked once: a run makes one table, but a fuzzer makes thousands
// a second. Nothing where it cannot be told; on Windows, which commits what it allocates, a table
// too large fails by itself.
std::optional<std::uint64_t> physical_memory() noexcept;

class RowTable {
public:
    // A table of `row_count` zeroed rows in one contiguous mapping, or nothing when that much memory
    // cannot be had: a size whose byte count overflows or exceeds `memory_bytes` (the machine's
    // memory, which would otherwise end in an out-of-memory kill rather than a failed allocation)
    // is refused before anything is mapped.
    static std::optional<RowTable> create(std::uint64_t row_count,
                                          std::optional<std::uint64_t> memory_bytes = physical_memory());

    RowTable(RowTable&& other) noexcept;
    RowTable& operator=(RowTable&&) = delete;
    RowTable(const RowTable&) = delete;
    RowTable& operator=(const RowTable&) = delete;
    ~RowTable();

    costcore::CostRow* rows() const noexcept { return rows_; }

private:
    RowTable(costcore::CostRow* rows, void* mapping, std::size_t mapping_size) noexcept
        : rows_(rows), mapping_(mapping), mapping_size_(mapping_size) {}
    void release() noexcept;

    costcore::CostRow* rows_ = nullptr;
    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
};

}  // namespace streamcost
