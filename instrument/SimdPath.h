// The vector paths the engine's lane kernels can take, which of them this processor
// runs, and the one engines take.
#pragma once

namespace tinelo {

// In order of width; a processor that runs one path runs every narrower one.
enum class SimdPath {
    kPlain,  // the plain loops, one value at a time
    kSse2,   // four lanes: SSE2 on x86-64, 128-bit vectors elsewhere
    kAvx2,   // eight lanes
    kAvx512, // sixteen lanes (AVX-512 F, DQ and VL)
};

// The widest path this processor (and the system) runs. Decided once while the library
// loads, so the render thread never pays for (or locks around) a first-use check.
SimdPath widestSimdPath();

// `wanted`, or the widest path below it that this processor runs.
SimdPath runnableSimdPath(SimdPath wanted);

// The path engines take unless told otherwise: the one the environment variable
// TINELO_SIMD names (plain, sse2, avx2 or avx512), read once while the library loads and
// limited to what this processor runs; without it (or with another value), the widest.
SimdPath defaultSimdPath();

// The path a TINELO_SIMD value asks for on a processor whose widest path is `widest`
// (how defaultSimdPath is decided). A null or unknown name gives `widest`.
SimdPath simdPathNamed(const char* name, SimdPath widest);

// "plain", "sse2", "avx2" or "avx512".
const char* simdPathName(SimdPath path);

} // namespace tinelo
