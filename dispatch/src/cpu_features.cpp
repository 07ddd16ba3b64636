#include "dispatch/cpu_features.hpp"

#if COSTTOOLS_CPU_FEATURES_FROM_GLIBC
#include <sys/platform/x86.h>
#endif

namespace dispatch {

namespace {

CpuFeatures detect() noexcept {
    CpuFeatures features;
#if COSTTOOLS_CPU_FEATURES_FROM_GLIBC
    // What the C library found at start-up for its own string functions: asking it costs nothing,
    // where each CPUID instruction of the compiler's own check costs a trap to the hypervisor in a
    // virtual machine.
    // ACTIVE, not PRESENT: the C library has also checked that the operating system saves the
    // registers of AVX and AVX-512 (XCR0), and left out what GLIBC_TUNABLES turns off.
    features.sse42 = CPU_FEATURE_ACTIVE(SSE4_2);
    features.avx2 = CPU_FEATURE_ACTIVE(AVX2);
    features.avx512 =
        features.avx2 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL);
#elif COSTTOOLS_X86_LOOPS
    // The compiler's run-time library fills its feature table from a constructor of its own, which
    // may not have run yet when this is reached from another constructor. Like the C library, it
    // reports AVX2 and AVX-512 only where the operating system saves their registers.
    __builtin_cpu_init();
    features.sse42 = __builtin_cpu_supports("sse4.2") != 0;
    features.avx2 = __builtin_cpu_supports("avx2") != 0;
    features.avx512 = features.avx2 && __builtin_cpu_supports("avx512f") != 0 &&
                      __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0;
#endif
    return features;
}

}  // namespace

const CpuFeatures& cpu_features() noexcept {
    static const CpuFeatures features = detect();
    return features;
}

}  // namespace dispatch
