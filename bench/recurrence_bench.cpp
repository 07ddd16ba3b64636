// How fast the recurrence runs: each variant of costcore::advance_rows that this processor can run
// (the table loop both programs use; they run the last of them), and, for comparison, one
// costcore::advance_row call per symbol. Each runs on random '0'/'1' symbols from a fixed seed (so
// that branch prediction cannot learn them), with costs for each path a variant can take: small
// ones, where it takes its blocks; a cross_cost of 10^18 (a large number for "never"), which no
// block forms and no sum wraps with, so the blocks again; small costs from a row at 2^62, where
// the portable variant cannot use its blocks and the others still do; and costs near 2^62, which
// force the wrapping loop. Every iteration checks the last
// row against the answer worked out before timing starts.
//
// The argument is the number of symbols: 2^16 (a 1 MiB table) and 2^20 (16 MiB, still within L3).
// Fewer are no good: the same few thousand symbols, timed over and over, are learnt by the branch
// predictor, which then hides any branch on the symbols that the loop might contain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "advance_rows.hpp"
#include "blocks_of_four.hpp"
#include "costcore/recurrence.hpp"
#include "random_symbols.hpp"
#include "range_check.hpp"

namespace {

using costcore::Cost;
using costcore::CostRow;

constexpr Cost two_to_62 = Cost{1} << 62;

// Where the sums of a call can go, which decides the path a variant takes.
enum class Reach {
    small,       // far below 2^62: every variant's blocks
    huge_cross,  // a cross_cost near 2^63 that no sum of the blocks holds: every variant's blocks
    above_2_62,  // the blocks' sums in range, but possibly at or above 2^62: the portable variant one at a time
    wrapping,    // possibly out of range: every variant's wrapping loop
};

struct Costs {
    Cost cross_cost;
    Cost switch_cost;
    CostRow start;
};

// Costs and a start row that reach as far as `reach` says.
Costs costs_reaching(Reach reach) {
    switch (reach) {
    case Reach::small:
        return {3, 2, costcore::initial_row(2)};
    case Reach::huge_cross:
        return {1000000000000000000, 3, costcore::initial_row(3)};
    case Reach::above_2_62:
        return {3, 2, CostRow{{two_to_62, two_to_62 + 2}}};
    case Reach::wrapping:
        break;
    }
    return {two_to_62 + 3, two_to_62 - 5, costcore::initial_row(two_to_62 - 5)};
}

using bench::random_symbols;

// The last row through advance_row, the definition every variant must agree with.
CostRow reference_last_row(const std::vector<unsigned char>& symbols, Costs costs) {
    CostRow row = costs.start;
    for (const unsigned char symbol : symbols) {
        row = costcore::advance_row(row, symbol, costs.cross_cost, costs.switch_cost);
    }
    return row;
}

// Whether blocks whose minimum holds up to `limit` take every whole block of the call.
bool blocks_take_all(std::uint64_t limit, std::size_t count, Costs costs) {
    using costcore::blocks_of_four::block_size;
    return costcore::range_check::symbols_in_blocks(limit, costs.start, count, {costs.cross_cost, costs.switch_cost},
                                                    block_size) == count / block_size * block_size;
}

bool reaches_as_named(Reach reach, std::size_t count, Costs costs) {
    const bool portable_blocks = blocks_take_all(two_to_62 - 1, count, costs);
    switch (reach) {
    case Reach::small:
    case Reach::huge_cross:
        return portable_blocks;
    case Reach::above_2_62:
        return !portable_blocks && blocks_take_all(costcore::range_check::whole_range, count, costs);
    case Reach::wrapping:
        break;
    }
    return costcore::range_check::steps_without_wrap(costs.start, count, {costs.cross_cost, costs.switch_cost}) == 0;
}

void report(benchmark::State& state) {
    const auto count = static_cast<double>(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Seconds per symbol, printed with an SI prefix: "1.2n" is 1.2 ns.
    state.counters["per_symbol"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void advance_rows(benchmark::State& state, costcore::AdvanceRowsFunction* function, Reach reach) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const Costs costs = costs_reaching(reach);
    const std::vector<unsigned char> symbols = random_symbols(count);
    std::vector<CostRow> rows(count + 1);
    rows[0] = costs.start;
    if (!reaches_as_named(reach, count, costs)) {
        state.SkipWithError("the costs do not reach as far as the benchmark's name says");
        return;
    }
    const CostRow expected = reference_last_row(symbols, costs);
    for (auto _ : state) {
        function(rows.data(), symbols.data(), count, costcore::StepCosts{costs.cross_cost, costs.switch_cost});
        benchmark::DoNotOptimize(rows[count]);
        benchmark::ClobberMemory();
        if (rows[count] != expected) {
            state.SkipWithError("a wrong last row");
            break;
        }
    }
    report(state);
}

// One advance_row call per symbol, in the shape of a variant.
std::size_t advance_row_per_symbol(CostRow* rows, const unsigned char* symbols, std::size_t count,
                                   costcore::StepCosts costs) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        rows[i + 1] = costcore::advance_row(rows[i], symbols[i], costs.cross_cost, costs.switch_cost);
    }
    return 0;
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
    const std::pair<const char*, Reach> reaches[] = {{"in_range", Reach::small},
                                                     {"huge_cross_cost", Reach::huge_cross},
                                                     {"above_2_62", Reach::above_2_62},
                                                     {"wrapping", Reach::wrapping}};
    std::vector<std::pair<std::string, costcore::AdvanceRowsFunction*>> loops;
    for (const costcore::AdvanceRowsVariant& variant : costcore::advance_rows_variants()) {
        if (variant.runs_here) {
            loops.emplace_back("advance_rows/" + std::string(variant.name), variant.function);
        }
    }
    loops.emplace_back("advance_row_loop", &advance_row_per_symbol);
    for (const auto& [loop, function] : loops) {
        for (const auto& [reach_name, reach] : reaches) {
            const std::string title = loop + "/" + reach_name;
            benchmark::RegisterBenchmark(title.c_str(), advance_rows, function, reach)->Apply(configure);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
