// How fast the recurrence runs: each variant of costcore::advance_rows that this processor can run
// (the table loop both programs use; they run the last of them), and, for comparison, one
// costcore::advance_row call per symbol. Each runs on random '0'/'1' symbols from a
// fixed seed (so that branch prediction cannot learn them), once with small costs, where
// advance_rows takes its in-range path, and once with costs near 2^62, which force its wrapping
// path. Every iteration checks the last row against the answer worked out before timing starts.
//
// The argument is the number of symbols: 2^16 (a 1 MiB table) and 2^20 (16 MiB, still within L3).
// Fewer are no good: the same few thousand symbols, timed over and over, are learnt by the branch
// predictor, which then hides any branch on the symbols that the loop might contain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "costcore/recurrence.hpp"
#include "costcore/recurrence_variants.hpp"

namespace {

using costcore::Cost;
using costcore::CostRow;

constexpr std::uint64_t seed = 20261222;
constexpr Cost two_to_62 = Cost{1} << 62;

struct Costs {
    Cost cross_cost;
    Cost switch_cost;
    bool in_range;  // which path of advance_rows the costs must select
};

constexpr Costs small_costs{3, 2, true};
constexpr Costs wrapping_costs{two_to_62 + 3, two_to_62 - 5, false};

std::vector<unsigned char> random_symbols(std::size_t count) {
    std::mt19937_64 random(seed);
    std::vector<unsigned char> symbols(count);
    for (unsigned char& symbol : symbols) {
        symbol = (random() & 1) != 0 ? '1' : '0';
    }
    return symbols;
}

// The last row through advance_row, the definition both loops must agree with.
CostRow reference_last_row(const std::vector<unsigned char>& symbols, Costs costs) {
    CostRow row = costcore::initial_row(costs.switch_cost);
    for (const unsigned char symbol : symbols) {
        row = costcore::advance_row(row, symbol, costs.cross_cost, costs.switch_cost);
    }
    return row;
}

struct Fixture {
    std::vector<unsigned char> symbols;
    std::vector<CostRow> rows;
    CostRow expected;
};

// Sets up symbols, table and expected row; false (and the benchmark skipped) when the costs do
// not select the path the benchmark is named after.
bool prepare(benchmark::State& state, Costs costs, Fixture& fixture) {
    const auto count = static_cast<std::size_t>(state.range(0));
    fixture.symbols = random_symbols(count);
    fixture.rows.assign(count + 1, CostRow{});
    fixture.rows[0] = costcore::initial_row(costs.switch_cost);
    fixture.expected = reference_last_row(fixture.symbols, costs);
    if (costcore::sums_stay_in_range(fixture.rows[0], count, costs.cross_cost, costs.switch_cost) !=
        costs.in_range) {
        state.SkipWithError("the costs do not select the intended path of advance_rows");
        return false;
    }
    return true;
}

void report(benchmark::State& state) {
    const auto count = static_cast<double>(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Seconds per symbol, printed with an SI prefix: "1.2n" is 1.2 ns.
    state.counters["per_symbol"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void advance_rows(benchmark::State& state, costcore::AdvanceRowsFunction* function, Costs costs) {
    Fixture fixture;
    if (!prepare(state, costs, fixture)) {
        return;
    }
    CostRow* const rows = fixture.rows.data();
    const std::size_t count = fixture.symbols.size();
    for (auto _ : state) {
        function(rows, fixture.symbols.data(), count, costs.cross_cost, costs.switch_cost);
        benchmark::DoNotOptimize(rows[count]);
        benchmark::ClobberMemory();
        if (rows[count] != fixture.expected) {
            state.SkipWithError("advance_rows gave a wrong last row");
            break;
        }
    }
    report(state);
}

void advance_row_loop(benchmark::State& state, Costs costs) {
    Fixture fixture;
    if (!prepare(state, costs, fixture)) {
        return;
    }
    CostRow* const rows = fixture.rows.data();
    const unsigned char* const symbols = fixture.symbols.data();
    const std::size_t count = fixture.symbols.size();
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            rows[i + 1] = costcore::advance_row(rows[i], symbols[i], costs.cross_cost, costs.switch_cost);
        }
        benchmark::DoNotOptimize(rows[count]);
        benchmark::ClobberMemory();
        if (rows[count] != fixture.expected) {
            state.SkipWithError("advance_row gave a wrong last row");
            break;
        }
    }
    report(state);
}

double smallest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
double largest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

// Five repetitions by default, reported as their median, mean, min and max.
void configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1 << 16)
        ->Arg(1 << 20)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::pair<const char*, Costs> cases[] = {{"in_range", small_costs}, {"wrapping", wrapping_costs}};
    for (const costcore::AdvanceRowsVariant& variant : costcore::advance_rows_variants()) {
        if (!variant.runs_here) {
            continue;
        }
        for (const auto& [name, costs] : cases) {
            const std::string title = "advance_rows/" + std::string(variant.name) + "/" + name;
            benchmark::RegisterBenchmark(title.c_str(), advance_rows, variant.function, costs)->Apply(configure);
        }
    }
    for (const auto& [name, costs] : cases) {
        const std::string title = std::string("advance_row_loop/") + name;
        benchmark::RegisterBenchmark(title.c_str(), advance_row_loop, costs)->Apply(configure);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
