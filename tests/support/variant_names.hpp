// Parameterised tests over a table of variants (advance_rows', linecost's line-stop scans,
// streamcost's white-space scans): each entry runs once per variant, named after it, so that
// GoogleTest's output reads VariantTest/avx2 and carries no addresses that change from build to
// build.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "dispatch/variant_table.hpp"

namespace dispatch {

template <typename Function>
void PrintTo(const Variant<Function>& variant, std::ostream* out) {
    *out << variant.name;
}

}  // namespace dispatch

namespace testing_support {

// The fixture of such a test: a variant this processor cannot run is skipped.
template <typename Function>
class VariantTest : public ::testing::TestWithParam<dispatch::Variant<Function>> {
protected:
    void SetUp() override {
        if (!this->GetParam().runs_here) {
            GTEST_SKIP() << this->GetParam().name << ": this processor cannot run it";
        }
    }
};

// The entry's name: the variant's, with '.' made '_' (which test names cannot hold).
template <typename Function>
std::string variant_test_name(const ::testing::TestParamInfo<dispatch::Variant<Function>>& info) {
    std::string name(info.param.name);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

}  // namespace testing_support
