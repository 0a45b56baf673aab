// The lane kernels built for AVX-512 (F, DQ, VL): sixteen voices or lines per vector,
// runs of eight frames.
#include "instrument/LaneKernels.h"
#include "instrument/LaneTarget.h"

// GCC 12's own AVX-512 intrinsics trip its maybe-uninitialized check (their "undefined"
// vectors); nothing here reads an undefined value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

TINELO_LANE_TARGET_BEGIN("avx512f,avx512dq,avx512vl,avx2")
#include "instrument/CombLanes.h"
#include "instrument/DiffuserLanes.h"
#include "instrument/Lanes512.h"
#include "instrument/VoiceLanes.h"
TINELO_LANE_TARGET_END

namespace tinelo {

extern const LaneKernels kAvx2LaneKernels;

namespace {

struct Avx512 {};
using Lanes = lanes::Floats16<Avx512>;

} // namespace

extern const LaneKernels kAvx512LaneKernels = {
    Lanes::kWidth,
    &kAvx2LaneKernels,
    lanes::renderVoices<Lanes>,
    lanes::renderVoiceLanes<Lanes>,
    lanes::runCombs<Lanes>,
    lanes::runDiffusersAndCross<Lanes>,
    lanes::mix<Lanes>,
};

} // namespace tinelo
