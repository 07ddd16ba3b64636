// A byte scan finds the first byte of one kind in [begin, end), or end: both programs find where a
// token or a line stops with one. Each scan has a portable form and forms for wider instruction
// sets; this is the table they are chosen from, its rows and their processor checks written once
// for every scan.
#pragma once

#include <array>
#include <cstddef>

#include "dispatch/cpu_features.hpp"
#include "dispatch/variant_table.hpp"

// A form for ByteScanForms below, so that a scan lists its forms without an #if: &scan where the
// build compiles the SSE2 forms (COSTTOOLS_SSE2_FORM) or the x86-64 forms for AVX2 and AVX-512
// (COSTTOOLS_X86_FORM, see COSTTOOLS_X86_LOOPS); elsewhere nullptr, no form.
#if defined(__SSE2__)
#define COSTTOOLS_SSE2_FORM(scan) (&(scan))
#else
#define COSTTOOLS_SSE2_FORM(scan) nullptr
#endif
#if COSTTOOLS_X86_LOOPS
#define COSTTOOLS_X86_FORM(scan) (&(scan))
#else
#define COSTTOOLS_X86_FORM(scan) nullptr
#endif

namespace dispatch {

using ByteScan = const unsigned char*(const unsigned char* begin, const unsigned char* end) noexcept;
using ByteScans = VariantTable<ByteScan>;

// The forms of one scan, nullptr for an instruction set the scan has no form for.
struct ByteScanForms {
    ByteScan* portable;
    ByteScan* sse2 = nullptr;    // every x86-64 processor has SSE2
    ByteScan* avx2 = nullptr;    // where cpu_features() finds AVX2
    ByteScan* avx512 = nullptr;  // where cpu_features() finds AVX-512
};

// The forms as a table's rows, named "portable", "sse2", "avx2" and "avx512", in that order. It
// holds its rows, so it stays where it is made (byte_scans' static).
class ByteScanTable {
public:
    explicit ByteScanTable(const ByteScanForms& forms) noexcept;
    ByteScanTable(const ByteScanTable&) = delete;
    ByteScanTable& operator=(const ByteScanTable&) = delete;

    const ByteScans& scans() const noexcept { return scans_; }

private:
    struct Rows {
        std::array<Variant<ByteScan>, 4> rows;
        std::size_t count;
    };
    static Rows rows_of(const ByteScanForms& forms) noexcept;
    explicit ByteScanTable(const Rows& rows) noexcept;

    std::array<Variant<ByteScan>, 4> rows_;
    ByteScans scans_;
};

// The table of a scan's forms, made on the first call.
template <const ByteScanForms& forms>
const ByteScans& byte_scans() noexcept {
    static const ByteScanTable table(forms);
    return table.scans();
}

}  // namespace dispatch
