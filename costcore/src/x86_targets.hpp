// The instruction sets the x86-64 loops are compiled for, each spelled once: a function takes one
// in its target attribute, [[gnu::target(COSTCORE_TARGET_AVX2)]], and runs only where
// dispatch::cpu_features() has found it (COSTTOOLS_X86_LOOPS, dispatch/cpu_features.hpp).
#pragma once

#include "dispatch/cpu_features.hpp"

#define COSTCORE_TARGET_SSE42 "sse4.2"
#define COSTCORE_TARGET_AVX2 "avx2"
// AVX-512 F, BW and VL, and AVX2, which the same loops also use.
#define COSTCORE_TARGET_AVX512 "avx512f,avx512bw,avx512vl,avx2"
