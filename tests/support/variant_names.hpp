// Names a variant by its name in GoogleTest's output, so that a parameterised test's entries read
// VariantTest/avx2 and carry no addresses that change from build to build.
#pragma once

#include <ostream>

#include "costcore/cpu_features.hpp"

namespace costcore {

template <typename Function>
void PrintTo(const Variant<Function>& variant, std::ostream* out) {
    *out << variant.name;
}

}  // namespace costcore
