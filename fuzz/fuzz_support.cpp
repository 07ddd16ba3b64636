#include "fuzz_support.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "common/answer_line.hpp"
#include "streamcost/read_buffer.hpp"

namespace fuzz_support {

namespace {

// EINTR and EAGAIN say "try again", not "failed": a stream that answered them for ever would
// never end a run. They come from the stutter instead.
int lasting(int error) { return error == EINTR || common::would_block(error) ? EIO : error; }

// Error numbers worth a read failure: ordinary ones, and those that collide with linecost's own
// codes or lie outside the range an exit status can carry.
int pick_read_error(FuzzedDataProvider& provider) {
    static constexpr int picks[] = {EIO, EISDIR, EINVAL, ECONNRESET, EBADF, EPIPE, 100, 101, 106, 201, 255, 256, 1000};
    const auto choice = provider.ConsumeIntegralInRange<std::size_t>(0, std::size(picks));
    if (choice == std::size(picks)) {
        return lasting(provider.ConsumeIntegralInRange(1, 300));
    }
    return picks[choice];
}

// Error 0 stands for a device that takes nothing and says nothing.
int pick_write_error(FuzzedDataProvider& provider) {
    static constexpr int picks[] = {ENOSPC, EPIPE, EIO, 0, EFBIG, 101, 300};
    return picks[provider.ConsumeIntegralInRange<std::size_t>(0, std::size(picks) - 1)];
}

// Three bits for each stream, from a layout that once told the kinds of stutter apart.
bool stutters(std::uint16_t bits, int stream) { return ((bits >> (3 * stream)) & 0x07) != 0; }

}  // namespace

bool StreamPlan::plain() const noexcept {
    return input.reads.empty() && !read_can_fail() && !input.stutter && !out_limited() &&
           output.max_write == testing_support::never && !output.stutter && !err_limited() &&
           errors.max_write == testing_support::never && !errors.stutter;
}

FuzzCase split_fuzz_case(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    FuzzCase fuzz_case;
    StreamPlan& plan = fuzz_case.plan;
    // FuzzedDataProvider takes integers from the end, so the plan sits behind the input.
    const auto flags = provider.ConsumeIntegral<std::uint8_t>();
    const bool faults = (flags & 0x80) != 0;
    std::uint16_t fail_at = 0;
    if (!faults) {
        // Short reads alone; a last byte below 0x10, such as a line end, keeps whole reads.
        if ((flags & 0x70) != 0) {
            plan.input.reads = {(flags & 0x0Fu) + 1u};
        }
    } else {
        // Right before the flags, so that a seed of an older layout needs only a 0 put there.
        const auto stutter = provider.ConsumeIntegral<std::uint16_t>();
        plan.input.stutter = stutters(stutter, 0);
        plan.output.stutter = stutters(stutter, 1);
        plan.errors.stutter = stutters(stutter, 2);
        if (flags & 0x01) plan.input.reads = {provider.ConsumeIntegralInRange<std::size_t>(1, 300)};
        if (flags & 0x02) {
            fail_at = provider.ConsumeIntegral<std::uint16_t>();
            plan.input.error = pick_read_error(provider);
        }
        if (flags & 0x04) plan.output.capacity = provider.ConsumeIntegralInRange<std::size_t>(0, 24);
        if (flags & 0x08) plan.output.max_write = provider.ConsumeIntegralInRange<std::size_t>(1, 8);
        if (flags & 0x10) plan.output.error = pick_write_error(provider);
        if (flags & 0x20) plan.errors.capacity = provider.ConsumeIntegralInRange<std::size_t>(0, 96);
        if (flags & 0x40) plan.errors.max_write = provider.ConsumeIntegralInRange<std::size_t>(1, 8);
    }
    fuzz_case.input = provider.ConsumeRemainingBytesAsString();
    if (faults && (flags & 0x02) != 0) {
        // Anywhere in the input, or in place of its end.
        plan.input.fail_at = fail_at % (fuzz_case.input.size() + 1);
    }
    return fuzz_case;
}

std::span<unsigned char> read_buffer() noexcept {
    static unsigned char block[streamcost::largest_read_buffer];
    return block;
}

int reported_write_error(int error) noexcept { return error != 0 ? error : EIO; }

void violation(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "\ncontract broken: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

bool is_answer_line(std::string_view text) {
    const std::string_view line_end = common::line_end;
    if (!text.ends_with(line_end)) {
        return false;
    }
    const std::string_view number = text.substr(0, text.size() - line_end.size());
    std::string_view digits = number;
    const bool negative = digits.starts_with('-');
    if (negative) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || negative))) {
        return false;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size();
}

std::string printable(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xf];
        }
    }
    return text;
}

}  // namespace fuzz_support
