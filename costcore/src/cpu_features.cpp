#include "costcore/cpu_features.hpp"

namespace costcore {

namespace {

CpuFeatures detect() noexcept {
    CpuFeatures features;
#if COSTCORE_X86_LOOPS
    // The compiler's run-time library fills its feature table from a constructor of its own, which
    // may not have run yet when this is reached from another constructor.
    __builtin_cpu_init();
    features.sse42 = __builtin_cpu_supports("sse4.2") != 0;
    features.avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
    return features;
}

}  // namespace

const CpuFeatures& cpu_features() noexcept {
    static const CpuFeatures features = detect();
    return features;
}

}  // namespace costcore
