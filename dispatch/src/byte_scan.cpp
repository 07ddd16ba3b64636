/*
 * Packs the forms a scan has into consecutive rows, dropping the null ones, and builds the table
 * over them.
 */
#include "dispatch/byte_scan.hpp"

#include <span>

namespace dispatch {

ByteScanTable::ByteScanTable(const ByteScanForms& forms) noexcept : ByteScanTable(rows_of(forms)) {}

// scans_ points into this object's rows_, so rows_ must be declared, and thus initialized, before
// it.
ByteScanTable::ByteScanTable(const Rows& rows) noexcept
    : rows_(rows.rows), scans_(std::span<const Variant<ByteScan>>(rows_).first(rows.count)) {}

ByteScanTable::Rows ByteScanTable::rows_of(const ByteScanForms& forms) noexcept {
    const Variant<ByteScan> every_form[] = {
        {"portable", forms.portable, true},
        {"sse2", forms.sse2, true},
        {"avx2", forms.avx2, cpu_features().avx2},
        {"avx512", forms.avx512, cpu_features().avx512},
    };
    Rows rows{};
    for (const Variant<ByteScan>& form : every_form) {
        if (form.function != nullptr) {
            // With portable and avx2 alone, avx2 lands in row 1 and count ends at 2.
            rows.rows[rows.count++] = form;
        }
    }
    return rows;
}

}  // namespace dispatch
