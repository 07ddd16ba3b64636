// The codes a linecost run ends with; the exit status is the code.
#pragma once

namespace linecost {

enum ExitCode : int {
    success = 0,
    // An argument other than --help or --version alone. Nothing was read, and the error stream
    // names the argument and shows how the program is used; there is no runtime error report.
    usage = 2,
    // A failed read of standard input whose error number cannot stand as the code itself.
    read_error = 100,
    // Writing the answer line failed or passed on only part of it.
    write_error = 101,
    // Where a number should stand: bytes that do not form one, a value out of range, the end
    // mark, or (with no byte skipped before it) the end of the input or a failed read.
    invalid_number = 106,
    // symbol_count outside 0 to 100,000, or a line of symbols shorter than symbol_count.
    range_error = 201,
};

// The code for a failed read with this error number: the number itself when it lies in 1 to 255
// and is none of the codes above, else read_error.
constexpr int read_failure_code(int error) noexcept {
    if (error < 1 || error > 255 || error == usage || error == read_error || error == write_error ||
        error == invalid_number || error == range_error) {
        return read_error;
    }
    return error;
}

}  // namespace linecost
