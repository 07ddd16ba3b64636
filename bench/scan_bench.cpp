// How fast each form of both programs' byte scans runs: streamcost's white-space scans and
// linecost's line-stop scans, every form this processor runs taken from its table of variants and
// called directly, over a long run of symbols that holds no stop, so that each scan goes the whole
// way at its widest step. The figure to read is `per_byte` (seconds a byte, with an SI prefix:
// "62.5p" is 0.0625 ns). A step made narrower, or a fast path that sends some words to the slow
// one, shows at once as a larger figure; nothing here is a test.
//
// The symbols are random '0' and '1' bytes from a fixed seed, so that a word's first byte is even
// or odd by chance and every path a scan takes on symbols is taken. The argument is the length of
// the run: 16 KiB, in L1, where the scan's own work is all there is to see, and 256 KiB, in L2 on
// every processor measured. Runs out of the caches are held up by memory, which hides the step.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linecost/line_stops.hpp"
#include "random_symbols.hpp"
#include "streamcost/white_space_scan.hpp"

namespace {

using bench::random_symbols;

void scan(benchmark::State& state, dispatch::ByteScan* function) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<unsigned char> symbols = random_symbols(count);
    const unsigned char* const end = symbols.data() + count;
    for (auto _ : state) {
        const unsigned char* begin = symbols.data();
        benchmark::DoNotOptimize(begin);
        const unsigned char* const stop = function(begin, end);
        benchmark::DoNotOptimize(stop);
        if (stop != end) {
            state.SkipWithError("a stop found in a run that holds none");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["per_byte"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(16 << 10)->Arg(256 << 10)->Repetitions(5)->ReportAggregatesOnly(true);
}

void register_scans(const std::string& program, const dispatch::ByteScans& scans) {
    for (const dispatch::Variant<dispatch::ByteScan>& variant : scans.variants()) {
        if (variant.runs_here) {
            const std::string title = program + "/" + std::string(variant.name);
            benchmark::RegisterBenchmark(title.c_str(), scan, variant.function)->Apply(configure);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    register_scans("white_space", streamcost::white_space_scans());
    register_scans("line_stop", linecost::line_stop_scans());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
