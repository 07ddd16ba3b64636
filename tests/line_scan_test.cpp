// linecost's scan for the end of a line, in each form this processor runs, against the plain
// definition: the first LF, CR or end mark, or the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "linecost/line_stops.hpp"
#include "variant_names.hpp"

namespace {

using linecost::LineStopScanVariant;

constexpr unsigned char stops[] = {'\n', '\r', linecost::end_mark};
// Bytes one bit away from a stop, or equal to one but for the bit that folds 0x1A onto 0x0A.
constexpr unsigned char near_stops[] = {0x0B, 0x0E, 0x0C, 0x08, 0x1B, 0x1D, 0x2A, 0x8A, 0x9A, 0x8D, 0x00, '0'};

std::string describe(const LineStopScanVariant& scan, std::size_t length, std::size_t offset, std::size_t stop_at,
                     unsigned stop) {
    return std::string(scan.name) + ": length=" + std::to_string(length) + " offset=" + std::to_string(offset) +
           " stop_at=" + std::to_string(stop_at) + " stop=" + std::to_string(stop);
}

// Scans a copy of `bytes` that starts `offset` bytes into its own allocation and ends where the
// allocation ends, so that the sanitizer build reports any read past the end.
std::size_t scan_from(const LineStopScanVariant& scan, const std::string& bytes, std::size_t offset) {
    const std::unique_ptr<unsigned char[]> storage(new unsigned char[offset + bytes.size()]);
    unsigned char* const begin = storage.get() + offset;
    std::copy(bytes.begin(), bytes.end(), begin);
    return static_cast<std::size_t>(scan.function(begin, begin + bytes.size()) - begin);
}

// Each test below runs once for every scan in the table, named after it; a scan this processor
// cannot run is skipped.
class LineStopScans : public testing_support::VariantTest<linecost::LineStopScan> {};

// Every length up to a few 128-byte steps past the widest scan's, each start alignment, and a stop
// at every position or none: the first stop is found, and nothing is read past the end.
TEST_P(LineStopScans, StopAtEveryOffset) {
    const LineStopScanVariant& scan = GetParam();
    for (std::size_t length = 0; length <= 300; ++length) {
        std::string line(length, '1');
        for (std::size_t i = 0; i < length; ++i) {
            line[i] = static_cast<char>(near_stops[(i * 7 + length) % std::size(near_stops)]);
        }
        const std::size_t offset = length % 32;
        ASSERT_EQ(scan_from(scan, line, offset), length) << describe(scan, length, offset, length, 0);
        for (std::size_t stop_at = 0; stop_at < length; ++stop_at) {
            const unsigned char stop = stops[(stop_at + length) % std::size(stops)];
            std::string stopped = line;
            stopped[stop_at] = static_cast<char>(stop);
            // A second stop later on must not be found instead of the first.
            if (stop_at + 1 < length) {
                stopped[length - 1] = static_cast<char>(stops[length % std::size(stops)]);
            }
            ASSERT_EQ(scan_from(scan, stopped, offset), stop_at) << describe(scan, length, offset, stop_at, stop);
        }
    }
}

TEST_P(LineStopScans, EveryStartAlignment) {
    const LineStopScanVariant& scan = GetParam();
    for (std::size_t offset = 0; offset < 64; ++offset) {
        for (const unsigned char stop : stops) {
            std::string line(200, 'x');
            line[150] = static_cast<char>(stop);
            EXPECT_EQ(scan_from(scan, line, offset), 150u) << describe(scan, 200, offset, 150, stop);
        }
    }
}

// A buffer that held a line stop past the bytes a later, shorter read filled: for every length up
// to two of the widest steps and every stale stop up to a widest step past the end, the scan looks
// at no byte past the end (which the sanitizer build could not tell from a byte of the buffer).
TEST_P(LineStopScans, StaleBytesPastTheEndAreNoStop) {
    const LineStopScanVariant& scan = GetParam();
    constexpr std::size_t widest_step = 128;
    for (std::size_t length = 0; length <= 2 * widest_step; ++length) {
        for (std::size_t stale_at = length; stale_at < length + widest_step; ++stale_at) {
            const unsigned char stop = stops[stale_at % std::size(stops)];
            std::string buffer(length + widest_step, 'x');
            buffer[stale_at] = static_cast<char>(stop);
            const auto* begin = reinterpret_cast<const unsigned char*>(buffer.data());
            ASSERT_EQ(scan.function(begin, begin + length) - begin, static_cast<std::ptrdiff_t>(length))
                << describe(scan, length, 0, stale_at, stop);
        }
    }
}

#ifndef _WIN32
// A page of bytes followed by one that cannot be read, so that a look past the page faults in
// every build: the scans' wide steps read whole blocks, and a block that crosses the end would
// read memory that is not the line's even where it is mapped.
class GuardedPage {
public:
    GuardedPage() : size_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
        void* const pages = ::mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages != MAP_FAILED && ::mprotect(static_cast<unsigned char*>(pages) + size_, size_, PROT_NONE) == 0) {
            page_ = static_cast<unsigned char*>(pages);
        }
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    ~GuardedPage() {
        if (page_ != nullptr) {
            ::munmap(page_, 2 * size_);
        }
    }

    // The byte after the last readable one, or null when the pages could not be had.
    unsigned char* end() const noexcept { return page_ == nullptr ? nullptr : page_ + size_; }
    std::size_t size() const noexcept { return size_; }

private:
    std::size_t size_;
    unsigned char* page_ = nullptr;
};

// Lines that end where readable memory ends, without a stop or with one at their last byte.
TEST_P(LineStopScans, NothingIsReadPastTheEnd) {
    const LineStopScanVariant& scan = GetParam();
    const GuardedPage guarded;
    ASSERT_NE(guarded.end(), nullptr);
    for (std::size_t length = 0; length <= std::min<std::size_t>(guarded.size(), 300); ++length) {
        unsigned char* const begin = guarded.end() - length;
        std::fill(begin, guarded.end(), static_cast<unsigned char>('x'));
        ASSERT_EQ(scan.function(begin, guarded.end()), guarded.end()) << describe(scan, length, 0, length, 0);
        if (length != 0) {
            guarded.end()[-1] = '\n';
            ASSERT_EQ(scan.function(begin, guarded.end()), guarded.end() - 1)
                << describe(scan, length, 0, length - 1, '\n');
        }
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(, LineStopScans,
                         ::testing::ValuesIn(linecost::line_stop_scans().begin(), linecost::line_stop_scans().end()),
                         testing_support::variant_test_name<linecost::LineStopScan>);

TEST(LineStopScan, TheChosenScanFindsTheSameStops) {
    const std::string line = std::string(1000, 'a') + "\r\n" + std::string(100, 'b');
    const auto* begin = reinterpret_cast<const unsigned char*>(line.data());
    EXPECT_EQ(linecost::find_line_stop(begin, begin + line.size()) - begin, 1000);
    EXPECT_EQ(linecost::find_line_stop(begin + 1002, begin + line.size()), begin + line.size());
    EXPECT_EQ(linecost::line_stop_scans().front().name, "portable");
}

}  // namespace
