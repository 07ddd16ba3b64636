// What the processor offers of the instruction sets that the faster loops are written for. Each of
// those loops is compiled for its own instruction set alone (a target attribute on the function),
// so the build itself stays at the baseline of its architecture, and a loop is only run where the
// processor says it can be: its row of a VariantTable (dispatch/variant_table.hpp) says so.
#pragma once

// The x86-64 loops use GCC's and Clang's target attributes and __builtin_cpu_supports. MinGW is
// left out: its compiler does not keep the stack aligned to 32 bytes for spilled AVX registers,
// so there the portable loops are all there is.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define COSTTOOLS_X86_LOOPS 1
#else
#define COSTTOOLS_X86_LOOPS 0
#endif

// Where the C library keeps what it found of the processor at start-up and the compiler takes its
// C header as C++ (glibc 2.33 on, with GCC; Clang does not accept the header's _Bool), the
// features are read from there: that costs no CPUID instruction, and it follows what
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,... turns off. Elsewhere the compiler's own check finds them.
#if COSTTOOLS_X86_LOOPS && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#define COSTTOOLS_CPU_FEATURES_FROM_GLIBC 1
#else
#define COSTTOOLS_CPU_FEATURES_FROM_GLIBC 0
#endif

namespace dispatch {

struct CpuFeatures {
    bool sse42 = false;  // SSE4.2, which brings the signed 64-bit comparison (pcmpgtq)
    bool avx2 = false;   // AVX2, with the operating system saving the 256-bit registers
    // AVX-512 F, BW and VL together (512-bit registers, byte masks, and the 512-bit instructions on
    // 128- and 256-bit registers), with the operating system saving the 512-bit and mask registers;
    // and AVX2 besides, which the loops for it also use.
    bool avx512 = false;
};

// This processor's features, found on the first call; all false where no x86 loop is compiled.
const CpuFeatures& cpu_features() noexcept;

}  // namespace dispatch
