// The table of rows, one per prefix of the symbols, made at full length before any symbol is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "costcore/recurrence.hpp"

namespace streamcost {

class RowTable {
public:
    // A table of `row_count` zeroed rows in one contiguous block, or nothing when that much memory
    // cannot be had (including a size whose byte count overflows or exceeds the machine's memory,
    // which would otherwise end in an out-of-memory kill rather than a failed allocation).
    static std::optional<RowTable> create(std::uint64_t row_count);

    RowTable(RowTable&& other) noexcept;
    RowTable& operator=(RowTable&&) = delete;
    RowTable(const RowTable&) = delete;
    RowTable& operator=(const RowTable&) = delete;
    ~RowTable();

    costcore::CostRow* rows() const noexcept { return rows_; }

private:
    RowTable(costcore::CostRow* rows, void* block, std::size_t block_size) noexcept
        : rows_(rows), block_(block), block_size_(block_size) {}
    void release() noexcept;

    costcore::CostRow* rows_ = nullptr;
    void* block_ = nullptr;
    std::size_t block_size_ = 0;
};

}  // namespace streamcost
