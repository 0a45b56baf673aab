// The lane kernels built for AVX2: eight voices, lines or frames per vector.
#include "instrument/LaneKernels.h"
#include "instrument/LaneTarget.h"

TINELO_LANE_TARGET_BEGIN("avx2")
#include "instrument/CombLanes.h"
#include "instrument/DiffuserLanes.h"
#include "instrument/Lanes256.h"
#include "instrument/VoiceLanes.h"
TINELO_LANE_TARGET_END

namespace tinelo {

extern const LaneKernels kSse2LaneKernels;

namespace {

struct Avx2 {};
using Lanes = lanes::Floats8<Avx2>;

} // namespace

extern const LaneKernels kAvx2LaneKernels = {
    Lanes::kWidth,
    &kSse2LaneKernels,
    lanes::renderVoices<Lanes>,
    lanes::renderVoiceLanes<Lanes>,
    lanes::runCombs<Lanes>,
    lanes::runDiffusersAndCross<Lanes>,
    lanes::mix<Lanes>,
};

} // namespace tinelo
