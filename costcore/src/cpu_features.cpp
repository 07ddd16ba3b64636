#include "costcore/cpu_features.hpp"

#if COSTCORE_X86_LOOPS && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is written for C: its functions return _Bool, which GCC takes in C++ and Clang does
// not.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define COSTCORE_GLIBC_CPU_FEATURES 1
#endif
#endif

namespace costcore {

namespace {

CpuFeatures detect() noexcept {
    CpuFeatures features;
#if COSTCORE_X86_LOOPS && defined(COSTCORE_GLIBC_CPU_FEATURES)
    // What the C library found at start-up for its own string functions: asking it costs nothing,
    // where each CPUID instruction of the compiler's own check would cost a trap to the
    // hypervisor in a virtual machine, and a short run of linecost notices that.
    features.sse42 = CPU_FEATURE_ACTIVE(SSE4_2);
    features.avx2 = CPU_FEATURE_ACTIVE(AVX2);
#elif COSTCORE_X86_LOOPS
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
