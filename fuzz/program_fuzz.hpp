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
    bool read_failed;     // a read failed as the plan said
    bool broke_protocol;  // a stream was called as no descriptor allows (memory_streams.hpp)
};

// Why a run failed, as the harness sees it.
enum class FailureKind {
    bad_input,     // with plain streams, where only bad input can stop a run
    failed_read,   // at the failed read the plan put in
    failed_write,  // the answer line did not fit standard output
};

struct ProgramUnderFuzz {
    testing_support::SolveInstance* solve;
    // The promise a failed run of this kind broke (its status, its error stream), or nothing when
    // it kept them all. The harness has checked that standard output holds what it should.
    std::string_view (*failure_problem)(FailureKind kind, const StreamPlan& plan, const Outcome& outcome);
};

int fuzz_program(const ProgramUnderFuzz& program, const std::uint8_t* data, std::size_t size);

// What a full error stream let through of `expected`.
std::string clipped(const std::string& expected, const StreamPlan& plan);

// True when `err` is what a full error stream let through of a text that begins with `start`, or
// `whole` holds and the error stream had room for all of it.
bool is_whole_or_cut(const std::string& err, const StreamPlan& plan, std::string_view start, bool whole);

}  // namespace fuzz_support
