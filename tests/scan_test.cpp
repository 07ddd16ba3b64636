// Both programs' byte scans, in each form this processor runs, against their plain definitions:
// linecost's scan for the end of a line (the first LF, CR or end mark, or the end) and
// streamcost's scan for the end of the symbol token (the first white-space byte, or the end).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "linecost/line_stops.hpp"
#include "streamcost/white_space_scan.hpp"
#include "variant_names.hpp"

namespace {

using LineStopScanVariant = dispatch::Variant<dispatch::ByteScan>;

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
class LineStopScans : public testing_support::VariantTest<dispatch::ByteScan> {};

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
                         ::testing::ValuesIn(linecost::line_stop_scans().variants().begin(),
                                             linecost::line_stop_scans().variants().end()),
                         testing_support::variant_test_name<dispatch::ByteScan>);

TEST(LineStopScan, TheChosenScanFindsTheSameStops) {
    const std::string line = std::string(1000, 'a') + "\r\n" + std::string(100, 'b');
    const auto* begin = reinterpret_cast<const unsigned char*>(line.data());
    EXPECT_EQ(linecost::find_line_stop(begin, begin + line.size()) - begin, 1000);
    EXPECT_EQ(linecost::find_line_stop(begin + 1002, begin + line.size()), begin + line.size());
    EXPECT_EQ(linecost::line_stop_scans().variants().front().name, "portable");
}

// Each test below runs once for every form of the white-space scan, named after it; a form this
// processor cannot run is skipped.
class WhiteSpaceScans : public testing_support::VariantTest<dispatch::ByteScan> {};

TEST_P(WhiteSpaceScans, EachSeparatorAtEachPosition) {
    const auto scan = GetParam().function;
    const std::string_view separators(" \t\n\v\f\r");
    for (const char separator : separators) {
        for (std::size_t position = 0; position < 20; ++position) {
            std::string text(20, '1');
            text[position] = separator;
            const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
            EXPECT_EQ(scan(begin, begin + text.size()) - begin, static_cast<std::ptrdiff_t>(position))
                << GetParam().name << ": separator=" << int(separator) << " position=" << position;
        }
    }
    // Bytes just outside the separators are symbols.
    const std::string symbols("\x00\x08\x0e\x1f\x21\x7f\x80\xa0\x85\xff", 10);
    const auto* begin = reinterpret_cast<const unsigned char*>(symbols.data());
    EXPECT_EQ(scan(begin, begin + symbols.size()), begin + symbols.size());
}

// Every byte value at every place of two 64-byte steps and the 63 bytes after them, the last place
// included, among symbols far above 0x21, just above it, or of 0x80 and above (which a signed
// comparison would take to be below it): found exactly when it is white space. The text ends
// where its allocation does, so that the sanitizer build reports a look past it.
TEST_P(WhiteSpaceScans, EveryByteAtEveryPlace) {
    const auto scan = GetParam().function;
    constexpr std::size_t length = 2 * 64 + 63;
    constexpr unsigned char symbols[] = {'1', '!', 0x80, 0xff};
    for (const unsigned char symbol : symbols) {
        std::vector<unsigned char> text(length, symbol);
        const unsigned char* const begin = text.data();
        for (unsigned value = 0; value <= 0xff; ++value) {
            const auto byte = static_cast<unsigned char>(value);
            const bool white = streamcost::is_white_space(byte);
            for (std::size_t position = 0; position < length; ++position) {
                text[position] = byte;
                const std::size_t expected = white ? position : length;
                ASSERT_EQ(scan(begin, begin + length) - begin, static_cast<std::ptrdiff_t>(expected))
                    << GetParam().name << ": byte=" << value << " position=" << position << " among " << int(symbol);
                text[position] = symbol;
            }
        }
    }
}

// Each separator at each place of three 64-byte steps and the bytes after them, alone or after
// control bytes (below 0x21, so that their step is looked at byte by byte) in the same step, and
// control bytes alone; the range ends where the text does.
TEST_P(WhiteSpaceScans, EachSeparatorAtEachPlaceOfALongToken) {
    const auto scan = GetParam().function;
    struct ScanCase {
        const char* label;
        std::size_t length;
        char separator;          // at `position`; 0: none
        char earlier;            // at every place before it in its 64-byte step; 0: '1'
        bool earlier_steps_too;  // and at every place of the steps before
    };
    const ScanCase cases[] = {
        {"a blank", 200, ' ', 0, false},
        {"a tab", 200, '\t', 0, false},
        {"a carriage return", 200, '\r', 0, false},
        {"a blank after control bytes", 200, ' ', '\x01', false},
        {"a line end after 0x1f", 200, '\n', '\x1f', false},
        {"a vertical tab after 0x08", 200, '\v', '\x08', false},
        {"a form feed after 0x0e", 200, '\f', '\x0e', false},
        {"a blank after a token of control bytes", 200, ' ', '\x01', true},
    };
    for (const ScanCase& c : cases) {
        for (std::size_t position = 0; position < c.length; ++position) {
            std::string text(c.length, '1');
            for (std::size_t i = c.earlier_steps_too ? 0 : position / 64 * 64; c.earlier != 0 && i < position; ++i) {
                text[i] = c.earlier;
            }
            text[position] = c.separator;
            const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
            EXPECT_EQ(scan(begin, begin + text.size()) - begin, static_cast<std::ptrdiff_t>(position))
                << GetParam().name << ": " << c.label << " at " << position;
            // Cut up to 16 bytes before the separator, into a block of exactly that size (the
            // sanitize build reports a look past it): no white space in range, however near.
            for (std::size_t cut = position < 16 ? 0 : position - 16; cut <= position; ++cut) {
                const std::vector<unsigned char> exact(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut));
                EXPECT_EQ(scan(exact.data(), exact.data() + cut), exact.data() + cut)
                    << GetParam().name << ": " << c.label << " at " << position << ", cut at " << cut;
            }
        }
    }
}

// Every start alignment against a 64-byte boundary, the separator at the edges of the scans'
// 8-, 16-, 32- and 64-byte steps or none, alone or after control bytes in its step; the text ends
// where its allocation does, so that the sanitizer build reports a look past it.
TEST_P(WhiteSpaceScans, EveryStartAlignment) {
    const auto scan = GetParam().function;
    constexpr std::size_t length = 200;
    constexpr std::size_t positions[] = {0, 7, 8, 15, 16, 31, 32, 33, 63, 64, 65, 95, 96, 127, 128, 190, 199, length};
    for (std::size_t offset = 0; offset < 64; ++offset) {
        for (const std::size_t position : positions) {
            for (const bool after_control_bytes : {false, true}) {
                std::vector<unsigned char> storage(offset + length, '1');
                unsigned char* const begin = storage.data() + offset;
                for (std::size_t i = position / 64 * 64; after_control_bytes && i < position; ++i) {
                    begin[i] = '\x01';
                }
                if (position < length) {
                    begin[position] = '\t';
                }
                EXPECT_EQ(scan(begin, begin + length) - begin, static_cast<std::ptrdiff_t>(position))
                    << GetParam().name << ": offset=" << offset << " position=" << position
                    << (after_control_bytes ? " after control bytes" : "");
            }
        }
    }
}

// A buffer that held white space past the bytes a later, shorter read filled: for every length up
// to two 64-byte steps and every stale separator up to a step past the end, the scan looks at no
// byte past the end (which the sanitizer build could not tell from a byte of the buffer). The
// same with a control byte that is no white space (0x01) at the first or the last place of the
// last whole 64-byte step, which sends that step to the closer look: in the optimised build only
// a look past the end there finds the stale byte.
TEST_P(WhiteSpaceScans, StaleWhiteSpacePastTheEndIsNotFound) {
    const auto scan = GetParam().function;
    constexpr std::size_t step = 64;
    enum class Control { none, first_of_last_step, last_of_last_step };
    for (const Control control : {Control::none, Control::first_of_last_step, Control::last_of_last_step}) {
        for (std::size_t length = 0; length <= 2 * step; ++length) {
            const std::size_t whole_steps = length / step;
            if (control != Control::none && whole_steps == 0) {
                continue;
            }
            for (std::size_t stale_at = length; stale_at < length + step; ++stale_at) {
                std::string buffer(length + step, '1');
                buffer[stale_at] = stale_at % 2 == 0 ? ' ' : '\n';
                if (control == Control::first_of_last_step) {
                    buffer[(whole_steps - 1) * step] = '\x01';
                } else if (control == Control::last_of_last_step) {
                    buffer[whole_steps * step - 1] = '\x01';
                }
                const auto* begin = reinterpret_cast<const unsigned char*>(buffer.data());
                ASSERT_EQ(scan(begin, begin + length) - begin, static_cast<std::ptrdiff_t>(length))
                    << GetParam().name << ": length=" << length << " stale_at=" << stale_at
                    << " control=" << static_cast<int>(control);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, WhiteSpaceScans,
                         ::testing::ValuesIn(streamcost::white_space_scans().variants().begin(),
                                             streamcost::white_space_scans().variants().end()),
                         testing_support::variant_test_name<dispatch::ByteScan>);

}  // namespace
