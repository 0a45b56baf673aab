// The lane kernels built for 128-bit vectors: four voices, lines or frames per vector.
// Every x86-64 processor has SSE2, and other processors' 128-bit vectors take the same
// source, so these need no target region of their own.
#include "instrument/LaneKernels.h"
#include "instrument/LaneTarget.h"

#include "instrument/CombLanes.h"
#include "instrument/DiffuserLanes.h"
#include "instrument/Lanes128.h"
#include "instrument/VoiceLanes.h"

namespace tinelo {
namespace {

struct Sse2 {};
using Lanes = lanes::Floats4<Sse2>;

} // namespace

extern const LaneKernels kSse2LaneKernels = {
    Lanes::kWidth,
    nullptr,
    lanes::renderVoices<Lanes>,
    lanes::renderVoiceLanes<Lanes>,
    lanes::runCombs<Lanes>,
    lanes::runDiffusersAndCross<Lanes>,
    lanes::mix<Lanes>,
};

} // namespace tinelo
