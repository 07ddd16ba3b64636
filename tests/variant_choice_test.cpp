// Which variant of advance_rows, which line-stop scan and which white-space scan run: the last of
// each table that this processor runs. CTest runs these tests as they are, and again with
// GLIBC_TUNABLES turning AVX-512, then AVX2, then AVX2 and SSE4.2, off, as on processors without
// them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "advance_rows.hpp"
#include "dispatch/cpu_features.hpp"
#include "dispatch/variant_table.hpp"
#include "linecost/line_stops.hpp"
#include "streamcost/white_space_scan.hpp"

namespace {

// Whether GLIBC_TUNABLES, as this run got it, turns `feature` off: "glibc.cpu.hwcaps=-AVX2,-SSE4_2"
// turns off AVX2 and SSE4_2.
bool tunables_turn_off(std::string_view feature) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables == nullptr) {
        return false;
    }
    const std::string_view text(tunables);
    constexpr std::string_view hwcaps = "glibc.cpu.hwcaps=";
    const std::size_t start = text.find(hwcaps);
    if (start == std::string_view::npos) {
        return false;
    }
    std::string_view list = text.substr(start + hwcaps.size());
    list = list.substr(0, list.find(':'));
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        if (item.size() == feature.size() + 1 && item.front() == '-' && item.substr(1) == feature) {
            return true;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

// The features come from the C library where it has them, and so follow the tunables; the
// compiler's own check reads the processor itself.
TEST(CpuFeatures, AreTheProcessorsLessWhatTheTunablesTurnOff) {
#if COSTTOOLS_X86_LOOPS
    if (!COSTTOOLS_CPU_FEATURES_FROM_GLIBC &&
        (tunables_turn_off("AVX2") || tunables_turn_off("SSE4_2") || tunables_turn_off("AVX512F"))) {
        GTEST_SKIP() << "the features come from the compiler's check, which GLIBC_TUNABLES does not reach";
    }
    __builtin_cpu_init();
    EXPECT_EQ(dispatch::cpu_features().sse42, __builtin_cpu_supports("sse4.2") != 0 && !tunables_turn_off("SSE4_2"));
    EXPECT_EQ(dispatch::cpu_features().avx2, __builtin_cpu_supports("avx2") != 0 && !tunables_turn_off("AVX2"));
    // All three parts of AVX-512, and AVX2, which its loops also use.
    const bool avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                        __builtin_cpu_supports("avx512vl") != 0 && !tunables_turn_off("AVX512F") &&
                        !tunables_turn_off("AVX512BW") && !tunables_turn_off("AVX512VL");
    EXPECT_EQ(dispatch::cpu_features().avx512, avx512 && dispatch::cpu_features().avx2);
#else
    EXPECT_FALSE(dispatch::cpu_features().sse42);
    EXPECT_FALSE(dispatch::cpu_features().avx2);
    EXPECT_FALSE(dispatch::cpu_features().avx512);
#endif
}

// The last entry of a table that runs here, found without the table's own choice.
template <typename Function>
const dispatch::Variant<Function>& last_that_runs(std::span<const dispatch::Variant<Function>> variants) {
    const dispatch::Variant<Function>* last = nullptr;
    for (const dispatch::Variant<Function>& variant : variants) {
        if (variant.runs_here) {
            last = &variant;
        }
    }
    if (last == nullptr) {
        ADD_FAILURE() << "no entry runs here, not even the first";
        return variants.front();
    }
    return *last;
}

// A table starts with its portable entry, which runs everywhere: so the tests of each entry hold
// it to the definition on every processor, x86-64 included.
template <typename Function>
void expect_portable_first(std::span<const dispatch::Variant<Function>> variants, Function* portable) {
    ASSERT_FALSE(variants.empty());
    EXPECT_EQ(variants.front().name, "portable");
    EXPECT_TRUE(variants.front().runs_here);
    EXPECT_EQ(variants.front().function, portable);
}

int table_row_one() noexcept { return 1; }
int table_row_two() noexcept { return 2; }
int table_row_three() noexcept { return 3; }

// The table's own rules, on rows whose runs_here is made up: the last row that runs is chosen, and
// choose() moves to a named row that runs, and to no other.
TEST(VariantTable, ChoosesTheLastRowThatRunsAndOnlyRowsThatRun) {
    static const dispatch::Variant<int() noexcept> rows[] = {
        {"portable", &table_row_one, true}, {"two", &table_row_two, true}, {"three", &table_row_three, false}};
    dispatch::VariantTable<int() noexcept> table(rows);
    EXPECT_EQ(table.chosen(), &table_row_two);
    EXPECT_EQ(table.find("three"), &rows[2]);
    EXPECT_EQ(table.find("four"), nullptr);
    EXPECT_FALSE(table.choose("three"));
    EXPECT_FALSE(table.choose("four"));
    EXPECT_EQ(table.chosen(), &table_row_two);
    EXPECT_TRUE(table.choose("portable"));
    EXPECT_EQ(table.chosen(), &table_row_one);
}

// The name of the variant the chosen one must be, from the processor's features.
std::string_view expected_advance_rows_variant() {
    if (dispatch::cpu_features().avx512) {
        return "avx512";
    }
    if (dispatch::cpu_features().avx2) {
        return "avx2";
    }
    return dispatch::cpu_features().sse42 ? "sse4.2" : "portable";
}

TEST(VariantChoice, AdvanceRowsRunsTheLastVariantThatRunsHere) {
    const auto variants = costcore::advance_rows_variants();
    ASSERT_NO_FATAL_FAILURE(expect_portable_first(variants, &costcore::advance_rows_portable));
    const costcore::AdvanceRowsVariant& chosen = last_that_runs(variants);
    EXPECT_EQ(costcore::chosen_advance_rows(), chosen.function) << chosen.name;
    EXPECT_EQ(chosen.name, expected_advance_rows_variant());
    if (COSTTOOLS_CPU_FEATURES_FROM_GLIBC && tunables_turn_off("AVX2")) {
        EXPECT_NE(chosen.name, "avx2");
        EXPECT_NE(chosen.name, "avx512");
    }
    if (COSTTOOLS_CPU_FEATURES_FROM_GLIBC && tunables_turn_off("AVX512F")) {
        EXPECT_NE(chosen.name, "avx512");
    }
}

// A scan's table: the portable entry first, and the chosen one the last that runs here, named
// `expected`.
template <typename Function>
void expect_chosen(const dispatch::VariantTable<Function>& table, Function* portable, std::string_view expected) {
    ASSERT_NO_FATAL_FAILURE(expect_portable_first(table.variants(), portable));
    const dispatch::Variant<Function>& chosen = last_that_runs(table.variants());
    EXPECT_EQ(table.chosen(), chosen.function) << chosen.name;
    EXPECT_EQ(chosen.name, expected);
}

// SSE2 is part of every x86-64 processor: without the wider instruction set its scan runs.
std::string_view sse2_unless(bool wider, std::string_view wider_name) {
#if defined(__SSE2__)
    return wider ? wider_name : "sse2";
#else
    static_cast<void>(wider);
    static_cast<void>(wider_name);
    return "portable";
#endif
}

TEST(VariantChoice, LineStopScanIsTheLastThatRunsHere) {
    expect_chosen(linecost::line_stop_scans(), &linecost::find_line_stop_portable,
                  sse2_unless(dispatch::cpu_features().avx2, "avx2"));
}

TEST(VariantChoice, WhiteSpaceScanIsTheLastThatRunsHere) {
    const bool avx512 = dispatch::cpu_features().avx512;
    expect_chosen(streamcost::white_space_scans(), &streamcost::find_white_space_portable,
                  sse2_unless(avx512 || dispatch::cpu_features().avx2, avx512 ? "avx512" : "avx2"));
}

// The benchmarks' way to time another variant: it switches to one that runs here, and to no other.
TEST(VariantChoice, UseAdvanceRowsVariantPicksOnlyOneThatRunsHere) {
    costcore::AdvanceRowsFunction* const chosen = costcore::chosen_advance_rows();
    EXPECT_FALSE(costcore::use_advance_rows_variant("no such variant"));
    EXPECT_EQ(costcore::chosen_advance_rows(), chosen);
    for (const costcore::AdvanceRowsVariant& variant : costcore::advance_rows_variants()) {
        EXPECT_EQ(costcore::use_advance_rows_variant(variant.name), variant.runs_here) << variant.name;
        EXPECT_EQ(costcore::chosen_advance_rows() == variant.function, variant.runs_here) << variant.name;
    }
    ASSERT_TRUE(costcore::use_advance_rows_variant(expected_advance_rows_variant()));
    EXPECT_EQ(costcore::chosen_advance_rows(), chosen);
}

}  // namespace
