/*
 * Decides once, while the library loads, which vector path the processor runs and which one
 * engines take by default, using the compiler's processor checks on x86-64 and SSE2 elsewhere. The
 * probe goes from the plain-loop check for AVX2 up to the three AVX-512 features, and the
 * TINELO_SIMD name is then clamped to it.
 */
#include "instrument/SimdPath.h"

#include <cstdlib>
#include <cstring>

namespace tinelo {
namespace {

constexpr SimdPath kPaths[] = {SimdPath::kPlain, SimdPath::kSse2, SimdPath::kAvx2,
                               SimdPath::kAvx512};

SimdPath probeWidest() {
#if defined(__x86_64__)
    // A static initialiser may run before the compiler's own processor probe: ask it
    // first. Its checks also ask the system whether it saves the wide registers.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2"))
        return SimdPath::kSse2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        return SimdPath::kAvx512;
    return SimdPath::kAvx2;
#else
    return SimdPath::kSse2;
#endif
}

const SimdPath kWidest = probeWidest();
// Placed after kWidest: statics in one file initialise in order, so kWidest is already probed
// here.
const SimdPath kDefault = simdPathNamed(std::getenv("TINELO_SIMD"), kWidest);

} // namespace

SimdPath widestSimdPath() {
    return kWidest;
}

SimdPath runnableSimdPath(SimdPath wanted) {
    // Enum order is width order, so the lesser is the narrower; e.g. kAvx512 wanted on an AVX2
    // processor gives kAvx2.
    return wanted < kWidest ? wanted : kWidest;
}

SimdPath defaultSimdPath() {
    return kDefault;
}

SimdPath simdPathNamed(const char* name, SimdPath widest) {
    if (name)
        for (SimdPath path : kPaths)
            if (std::strcmp(name, simdPathName(path)) == 0)
                return path < widest ? path : widest;
    return widest;
}

const char* simdPathName(SimdPath path) {
    switch (path) {
    case SimdPath::kPlain: return "plain";
    case SimdPath::kSse2: return "sse2";
    case SimdPath::kAvx2: return "avx2";
    case SimdPath::kAvx512: return "avx512";
    }
    // Reached only for a value outside the four named enumerators.
    return "plain";
}

} // namespace tinelo
