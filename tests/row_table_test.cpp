// streamcost's table of rows: zeroed, on pages of its own, and large ones on a huge-page boundary.
#include "streamcost/row_table.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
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

constexpr std::size_t row_size = sizeof(costcore::CostRow);

// Every table starts zeroed on a page of its own; one that fills a huge page starts on a
// huge-page boundary, or the kernel could not give it huge pages.
TEST(RowTable, LargeTablesStartOnAHugePage) {
    constexpr std::size_t huge_page = common::huge_page_size;
    constexpr std::uint64_t one_huge_page = huge_page / row_size;
    for (const std::uint64_t row_count :
         {std::uint64_t{1}, std::uint64_t{4}, one_huge_page - 1, one_huge_page, 3 * one_huge_page + 5}) {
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

struct MemoryCase {
    long pages;
    long page_size;
    std::optional<std::uint64_t> bytes;
};

// What the system reports as its page count and page size is the memory only when both are known.
TEST(RowTable, MemoryFromPagesWhenBothAreKnown) {
    constexpr long most = std::numeric_limits<long>::max();
    const MemoryCase cases[] = {
        {1, 4096, 4096},
        {262144, 4096, std::uint64_t{1} << 30},
        {most, 1, static_cast<std::uint64_t>(most)},
        {0, 4096, std::nullopt},
        {-1, 4096, std::nullopt},
        {1, 0, std::nullopt},
        {1, -1, std::nullopt},
        {-1, -1, std::nullopt},
    };
    for (const MemoryCase& c : cases) {
        EXPECT_EQ(streamcost::memory_of(c.pages, c.page_size), c.bytes)
            << "pages=" << c.pages << " page_size=" << c.page_size;
    }
#ifndef _WIN32
    EXPECT_TRUE(streamcost::physical_memory()) << "sysconf knows this machine's memory";
#endif
}

struct MemoryEdgeCase {
    std::uint64_t row_count;
    std::optional<std::uint64_t> memory_bytes;
    bool made;
};

// A table of up to all of the memory is made; one row more is refused before anything is mapped.
// Where the memory is unknown, only a byte count beyond the address space is refused.
TEST(RowTable, TablesUpToTheMemoryAreMade) {
    constexpr std::uint64_t page = 4096;
    constexpr std::uint64_t huge = 2 * common::huge_page_size;  // the huge-page path
    constexpr std::uint64_t too_many = std::numeric_limits<std::size_t>::max() / row_size + 1;
    const MemoryEdgeCase cases[] = {
        {page / row_size - 1, page, true},
        {page / row_size, page, true},
        {page / row_size + 1, page, false},
        {huge / row_size - 1, huge, true},
        {huge / row_size, huge, true},
        {huge / row_size + 1, huge, false},
        {1, row_size, true},
        {1, row_size - 1, false},
        {1, 0, false},
        {1, std::nullopt, true},
        {huge / row_size + 1, std::nullopt, true},
        {too_many, std::nullopt, false},
        {too_many, std::numeric_limits<std::uint64_t>::max(), false},
        {0, std::nullopt, false},
    };
    for (const MemoryEdgeCase& c : cases) {
        const std::string row = "row_count=" + std::to_string(c.row_count) +
                                " memory_bytes=" + (c.memory_bytes ? std::to_string(*c.memory_bytes) : "unknown");
        const std::optional<streamcost::RowTable> table = streamcost::RowTable::create(c.row_count, c.memory_bytes);
        ASSERT_EQ(table.has_value(), c.made) << row;
        if (table) {
            EXPECT_EQ(table->rows()[c.row_count - 1], costcore::CostRow{}) << row;
        }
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

#if defined(__linux__)
// One mapping of this process as /proc/self/smaps records it.
struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    std::string flags;  // its VmFlags, two letters each: "hg" for huge pages advised
};

// The range at the start of an smaps heading line ("begin-end perms ..."), or nothing for the
// other lines.
std::optional<Mapping> heading_range(std::string_view line) {
    Mapping mapping;
    const char* const end = line.data() + line.size();
    auto [after_begin, begin_error] = std::from_chars(line.data(), end, mapping.begin, 16);
    if (begin_error != std::errc() || after_begin == end || *after_begin != '-') {
        return std::nullopt;
    }
    auto [after_end, end_error] = std::from_chars(after_begin + 1, end, mapping.end, 16);
    if (end_error != std::errc() || after_end == end || *after_end != ' ') {
        return std::nullopt;
    }
    return mapping;
}

// The mapping that holds `address`, from the kernel's own record of this process.
std::optional<Mapping> mapping_holding(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::optional<Mapping> current;
    for (std::string line; std::getline(smaps, line);) {
        if (const std::optional<Mapping> heading = heading_range(line)) {
            current = heading;
        } else if (current && line.starts_with("VmFlags:") && current->begin <= at && at < current->end) {
            current->flags = line.substr(8);
            return current;
        }
    }
    return std::nullopt;
}

bool advised_for_huge_pages(const Mapping& mapping) {
    std::istringstream flags(mapping.flags);
    for (std::string flag; flags >> flag;) {
        if (flag == "hg") {
            return true;
        }
    }
    return false;
}

// Why huge-page advice cannot be seen here, or nothing when it can: the kernel has transparent
// huge pages switched on (always or on advice), and records advice it was given in smaps.
std::optional<std::string> why_advice_is_not_seen() {
    std::ifstream enabled_file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string enabled;
    if (!std::getline(enabled_file, enabled)) {
        return "the kernel has no transparent huge pages";
    }
    if (enabled.find("[never]") != std::string::npos) {
        return "transparent huge pages are off: " + enabled;
    }
    const std::size_t size = 2 * common::huge_page_size;
    void* const probe = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) {
        return "no room for a probe mapping";
    }
    const bool advised = ::madvise(probe, size, MADV_HUGEPAGE) == 0;
    const std::optional<Mapping> mapping = mapping_holding(probe);
    ::munmap(probe, size);
    if (!advised || !mapping || !advised_for_huge_pages(*mapping)) {
        return "/proc/self/smaps does not record huge-page advice here (an emulator?)";
    }
    return std::nullopt;
}

// A large table's rows are advised for huge pages from their first byte on, up to the huge-page
// boundary after their last byte (or the end of their mapping, should that come first); the head
// of the mapping before the rows is not.
TEST(RowTable, LargeTablesAreAdvisedForHugePages) {
    if (const std::optional<std::string> reason = why_advice_is_not_seen()) {
        GTEST_SKIP() << *reason;
    }
    constexpr std::size_t huge_page = common::huge_page_size;
    constexpr std::uint64_t one_huge_page = huge_page / row_size;
    for (const std::uint64_t row_count :
         {one_huge_page, one_huge_page + 1, 3 * one_huge_page - 1, 3 * one_huge_page + 5, 4 * one_huge_page}) {
        const std::optional<streamcost::RowTable> table = streamcost::RowTable::create(row_count);
        ASSERT_TRUE(table) << "row_count=" << row_count;
        const auto first = reinterpret_cast<std::uintptr_t>(table->rows());
        const std::uintptr_t past_last = first + row_count * row_size;
        const std::uintptr_t boundary_after = (past_last + huge_page - 1) / huge_page * huge_page;
        const std::optional<Mapping> mapping = mapping_holding(table->rows());
        ASSERT_TRUE(mapping) << "row_count=" << row_count;
        EXPECT_TRUE(advised_for_huge_pages(*mapping)) << "row_count=" << row_count << " VmFlags:" << mapping->flags;
        EXPECT_EQ(mapping->begin, first) << "row_count=" << row_count;
        EXPECT_GE(mapping->end, past_last) << "row_count=" << row_count;
        EXPECT_LE(mapping->end, boundary_after) << "row_count=" << row_count;
    }
}
#endif

}  // namespace
