/*
 * Turns a Failure into the text of a runtime error report, writing code addresses as offsets from
 * the image's first byte.
 */
#include "failure_report.hpp"

#include <algorithm>
#include <cstdint>

// The linker's symbol for the first byte of the executable's image.
#ifdef _WIN32
extern "C" const char __ImageBase;
#define COSTTOOLS_IMAGE_BASE __ImageBase
#else
extern "C" const char __executable_start;
#define COSTTOOLS_IMAGE_BASE __executable_start
#endif

namespace linecost {

namespace {

void append_call_line(Report& text, const void* address) {
    text.append("  $");
    text.append_hex(image_offset(address), 8, common::HexLetters::upper);
    text.end_line();
}

}  // namespace

std::uint32_t image_offset(const void* address) noexcept {
    const auto base = reinterpret_cast<std::uintptr_t>(&COSTTOOLS_IMAGE_BASE);
    // Keeps the low 32 bits, which fill the eight hex digits: base 0x400000 and address 0x401234
    // give 00001234.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) - base);
}

Report format_report(const Failure& failure) noexcept {
    Report text;
    text.append("Runtime error ").append_decimal(std::int64_t{static_cast<int>(failure.status)}).append(" at $");
    text.append_hex(image_offset(failure.location), 8, common::HexLetters::upper);
    text.end_line();
    append_call_line(text, failure.location);
    // TrailEntry counts calls past capacity without storing them, so a depth of 10 must be cut to
    // the 8 outermost entries.
    const std::size_t depth = std::min(failure.trail.depth, CallTrail::capacity);
    // Tests before decrementing, so the unsigned index ends at 0 and an empty trail adds no lines.
    for (std::size_t i = depth; i-- != 0;) {
        append_call_line(text, failure.trail.calls[i]);
    }
    text.end_line();
    return text;
}

}  // namespace linecost
