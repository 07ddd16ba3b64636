// The variants of advance_rows, one named function each, and their table: where a reader of
// costcore starts (costcore/README.md). The range check that tells them where no sum can wrap is
// range_check.hpp. Private to costcore, its tests, benchmarks
// and fuzzers: the programs call advance_rows alone (costcore/recurrence.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "costcore/recurrence.hpp"
#include "dispatch/variant_table.hpp"

namespace costcore {

// The signature of each variant of advance_rows: advance_rows' own, and it returns how many of the
// symbols, from the first on, went through its blocks (the rest went one at a time), so that a
// test can hold it to the symbols the range check proves.
using AdvanceRowsFunction = std::size_t(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                        StepCosts costs) noexcept;

// In plain C++, for every platform: the variant the others are held to
// (advance_rows_portable.cpp).
std::size_t advance_rows_portable(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                  StepCosts costs) noexcept;
// For x86-64 processors with SSE4.2, and with AVX2 (advance_rows_x86.cpp); compiled only where
// COSTTOOLS_X86_LOOPS (dispatch/cpu_features.hpp) is 1. Each is its blocks, then its wrapping
// loop (wrapping_loops.hpp).
std::size_t advance_rows_sse42(CostRow* rows, const unsigned char* symbols, std::size_t count,
                               StepCosts costs) noexcept;
std::size_t advance_rows_avx2(CostRow* rows, const unsigned char* symbols, std::size_t count, StepCosts costs) noexcept;
// For x86-64 processors with AVX-512 F, BW and VL (advance_rows_x86.cpp), likewise.
std::size_t advance_rows_avx512(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                StepCosts costs) noexcept;

// An entry of the table below, named "portable", "sse4.2", "avx2" or "avx512".
using AdvanceRowsVariant = dispatch::Variant<AdvanceRowsFunction>;

// Every compiled variant: the portable one first, then each one that needs more of the processor
// than those before it. advance_rows runs the last of them that runs here.
std::span<const AdvanceRowsVariant> advance_rows_variants() noexcept;

// The variant advance_rows runs.
AdvanceRowsFunction* chosen_advance_rows() noexcept;

// Makes advance_rows run the variant of that name from now on, for the benchmarks that time a
// program with another variant than the one chosen for the processor; false, and nothing changed,
// when there is no such variant or this processor cannot run it. The programs never call it.
bool use_advance_rows_variant(std::string_view name) noexcept;

}  // namespace costcore
