// The statuses a linecost run ends with.
#pragma once

namespace linecost {

// Every way a run ends; a failed read also ends with the error number itself (read_failure_status).
enum class ExitStatus : int {
    success = 0,
    // An argument other than --help or --version alone, or any argument after "--". Nothing was
    // read, and the error stream names the argument and shows how the program is used; there is
    // no runtime error report.
    usage = 2,
    // A failed read of standard input whose error number cannot stand as the status itself.
    read_error = 100,
    // Writing the answer line failed or passed on only part of it.
    write_error = 101,
    // Where a number should stand: bytes that do not form one, a value out of range, the end
    // mark, or (with no byte skipped before it) the end of the input or a failed read.
    invalid_number = 106,
    // symbol_count negative, or above 100,000, or a line of symbols shorter than symbol_count:
    // three checks, each with its own location in the report.
    range_error = 201,
};

// The status for a failed read with this error number: the number itself when it lies in 1 to
// 255 and is none of the statuses above, else read_error.
constexpr ExitStatus read_failure_status(int error) noexcept {
    const auto status = static_cast<ExitStatus>(error);
    if (error < 1 || error > 255 || status == ExitStatus::usage || status == ExitStatus::read_error ||
        status == ExitStatus::write_error || status == ExitStatus::invalid_number ||
        status == ExitStatus::range_error) {
        return ExitStatus::read_error;
    }
    return status;
}

}  // namespace linecost
