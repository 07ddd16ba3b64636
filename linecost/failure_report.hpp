// Where a run stopped, and the report of it on standard error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/answer_line.hpp"
#include "common/fixed_text.hpp"
#include "exit_status.hpp"

namespace linecost {

// The call instruction that returns to `return_address`. One byte back from a return address
// lies inside the call on every processor, whatever the length of its call instructions, so
// addr2line names the line of the call itself rather than the line of the code after it.
inline const void* call_site(const void* return_address) noexcept {
    return static_cast<const char*>(return_address) - 1;
}

// The call sites of the traced calls now running, outermost first.
struct CallTrail {
    static constexpr std::size_t capacity = 8;
    std::array<const void*, capacity> calls{};
    std::size_t depth = 0;
};

// Puts one call on the trail for as long as the traced function runs. A traced function is
// never inlined and passes its own return address, from which the entry keeps the call site.
class TrailEntry {
public:
    TrailEntry(CallTrail& trail, const void* return_address) noexcept : trail_(trail) {
        if (trail_.depth < CallTrail::capacity) {
            trail_.calls[trail_.depth] = call_site(return_address);
        }
        ++trail_.depth;
    }
    ~TrailEntry() { --trail_.depth; }
    TrailEntry(const TrailEntry&) = delete;
    TrailEntry& operator=(const TrailEntry&) = delete;

private:
    CallTrail& trail_;
};

struct Failure {
    ExitStatus status = ExitStatus::success;
    const void* location = nullptr;  // inside the call of the check that failed
    CallTrail trail;                 // the calls that led there
};

// An address as an offset into the executable's image: the same in every run of one build
// whatever address-space randomisation does, and what addr2line takes.
std::uint32_t image_offset(const void* address) noexcept;

// Room for the longest report: the heading with the longest status, the location line, a line per
// traced call and the empty line. Made in place, so that a run that cannot obtain memory can still
// report its failure.
inline constexpr std::size_t report_capacity = (sizeof "Runtime error -2147483648 at $XXXXXXXX" - 1) +
                                               (CallTrail::capacity + 1) * (sizeof "  $XXXXXXXX" - 1) +
                                               (CallTrail::capacity + 3) * common::line_end.size();
using Report = common::FixedText<report_capacity>;

// "Runtime error STATUS at $LOCATION", then "  $LOCATION" and one "  $CALL" line per call that
// led there, innermost first, then an empty line; every line ends with the platform's line end.
Report format_report(const Failure& failure) noexcept;

}  // namespace linecost
