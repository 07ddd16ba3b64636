// The harness of the two program fuzz targets: a fuzz input is run once with plain streams and
// once with the streams it picks, and both runs are held to the program's promises. What differs
// between the programs is in one record of named functions each target file fills in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "in_process.hpp"

namespace fuzz_support {

struct Outcome {
    int status;
    std::string out;
    std::string err;
    bool read_failed;      // a read failed as the plan said
    bool broke_protocol;   // a stream was called as no descriptor allows (memory_streams.hpp)
};

// Each check returns the promise the outcome broke, or nothing when it kept them all. The harness
// has already checked standard output and, for status 0, the whole outcome.
struct ProgramUnderFuzz {
    testing_support::SolveInstance* solve;
    // A failed run with plain streams: only bad input can have stopped it.
    std::string_view (*plain_failure_problem)(const Outcome& outcome);
    // A run that met the failed read its plan put in.
    std::string_view (*read_failure_problem)(const StreamPlan& plan, const Outcome& outcome);
    // A run whose answer line did not fit its standard output.
    std::string_view (*write_failure_problem)(const StreamPlan& plan, const Outcome& outcome);
};

int fuzz_program(const ProgramUnderFuzz& program, const std::uint8_t* data, std::size_t size);

// What a full error stream let through of `expected`.
std::string clipped(const std::string& expected, const StreamPlan& plan);

// True when `err` is what a full error stream let through of a text that begins with `start`, or
// `whole` holds and the error stream had room for all of it.
bool is_whole_or_cut(const std::string& err, const StreamPlan& plan, std::string_view start, bool whole);

}  // namespace fuzz_support
