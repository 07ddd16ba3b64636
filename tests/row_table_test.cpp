// streamcost's table of rows: zeroed, on pages of its own, and large ones on a huge-page boundary.
#include "streamcost/row_table.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "common/huge_pages.hpp"
#include "costcore/recurrence.hpp"

namespace {

#if defined(__x86_64__)
static_assert(common::huge_page_size == std::size_t{2} << 20, "the huge pages of x86-64 are 2 MiB");
#endif

// Every table starts zeroed on a page of its own; one that fills a huge page starts on a
// huge-page boundary, or the kernel could not give it huge pages.
TEST(RowTable, LargeTablesStartOnAHugePage) {
    constexpr std::size_t row_size = sizeof(costcore::CostRow);
    constexpr std::size_t huge_page = common::huge_page_size;
    constexpr std::uint64_t one_huge_page = huge_page / row_size;
    for (const std::uint64_t row_count : {std::uint64_t{1}, std::uint64_t{4}, one_huge_page - 1, one_huge_page,
                                          3 * one_huge_page + 5}) {
        std::optional<streamcost::RowTable> table = streamcost::RowTable::create(row_count);
        ASSERT_TRUE(table) << "row_count=" << row_count;
        costcore::CostRow* const rows = table->rows();
        const auto address = reinterpret_cast<std::uintptr_t>(rows);
        EXPECT_EQ(address % 4096, 0u) << "row_count=" << row_count;
        if (row_count * row_size >= huge_page) {
            EXPECT_EQ(address % huge_page, 0u) << "row_count=" << row_count;
        }
        EXPECT_EQ(rows[0], costcore::CostRow{}) << "row_count=" << row_count;
        EXPECT_EQ(rows[row_count - 1], costcore::CostRow{}) << "row_count=" << row_count;
        rows[row_count - 1] = costcore::CostRow{{1, 2}};
    }
}

#ifndef _WIN32
bool is_mapped(void* page) { return ::msync(page, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), MS_ASYNC) == 0; }

// A fuzzer makes thousands of tables a second, so each must give its mapping back, once: a table
// moved from leaves the rows to the one it moved to.
TEST(RowTable, GivesItsMappingBackOnce) {
    constexpr std::uint64_t one_huge_page = common::huge_page_size / sizeof(costcore::CostRow);
    for (const std::uint64_t row_count : {std::uint64_t{1}, 3 * one_huge_page + 5}) {
        void* first_page = nullptr;
        {
            std::optional<streamcost::RowTable> table = streamcost::RowTable::create(row_count);
            ASSERT_TRUE(table) << "row_count=" << row_count;
            first_page = table->rows();
            const streamcost::RowTable moved_to(std::move(*table));
            table.reset();
            EXPECT_TRUE(is_mapped(first_page)) << "row_count=" << row_count;
        }
        errno = 0;
        EXPECT_FALSE(is_mapped(first_page)) << "row_count=" << row_count;
        EXPECT_EQ(errno, ENOMEM) << "row_count=" << row_count;
    }
}
#endif

}  // namespace
