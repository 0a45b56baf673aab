/*
 * Maps a SIMD path, first lowered by runnableSimdPath to one this processor runs, onto its table
 * of lane kernels; the plain path gets null, meaning the plain loops.
 */
#include "instrument/LaneKernels.h"

namespace tinelo {

// Each built by its own file (Lanes*.cpp).
extern const LaneKernels kSse2LaneKernels;
#if defined(__x86_64__)
extern const LaneKernels kAvx2LaneKernels;
extern const LaneKernels kAvx512LaneKernels;
#endif

const LaneKernels* laneKernels(SimdPath path) {
    switch (runnableSimdPath(path)) {
    case SimdPath::kPlain: return nullptr;
    case SimdPath::kSse2: return &kSse2LaneKernels;
#if defined(__x86_64__)
    case SimdPath::kAvx2: return &kAvx2LaneKernels;
    case SimdPath::kAvx512: return &kAvx512LaneKernels;
#else
    // Off x86-64, any other path takes the 128-bit table.
    default: return &kSse2LaneKernels;
#endif
    }
    return nullptr;
}

} // namespace tinelo
