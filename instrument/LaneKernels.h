// The lane kernels of one processor target: the voice pass, the reverb's comb bank,
// diffusers with the cross pair, and its dry/wet mix, each with several voices, lines
// or frames side by side in vector lanes. Each target's table is built by a file of its
// own (Lanes*.cpp) from the one source of each kernel (VoiceLanes.h, CombLanes.h,
// DiffuserLanes.h). Every kernel gives exactly the plain loops' bits: the same
// single-precision operations in the same order.
//
// This header also includes everything the kernels use from outside their target
// region, so that the target files have it built as plain code (see LaneTarget.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "instrument/ReverbLanes.h"
#include "instrument/SampleBlocks.h"
#include "instrument/SimdPath.h"
#include "instrument/TransferCurve.h"
#include "instrument/Voice.h"
#include "instrument/VoiceLaneState.h"
#include "instrument/VoicePass.h"

namespace tinelo {

struct LaneKernels {
    // Voices per vector.
    int width;
    // The kernels of the next narrower path (null for the narrowest): a few voices left
    // over from whole vectors take fewer lanes there.
    const LaneKernels* narrower;

    // Renders voices[0..count-1] (count 1..kMaxVoiceLanes, in ascending voice order) over
    // `frames` frames, adding them into both channels in that order, then frees the
    // voices that died away or writes their state back. The channels are distinct memory.
    void (*renderVoices)(Voice* const* voices, int count, float leak, float* left, float* right,
                         int stride, int frames);
    // The same pass over the engine's voice state in place: voices sounding[0..count-1]
    // (ascending indices) of `voices`; their level, position and integrator move on, and
    // freeing those that died away is left to the caller.
    void (*renderVoiceLanes)(VoiceLaneState& voices, const std::int32_t* sounding, int count,
                             float leak, float* left, float* right, int stride, int frames);

    // Both channels' comb banks (banks[0] and banks[1], with one damping coefficient) over
    // `frames` frames from their lines' positions, adding into their wet sums.
    void (*runCombs)(const CombBank* banks, int stride, int frames);

    // Both channels' allpasses in series (Reverb::kDiffuserLengths), then the cross pair,
    // over `frames` frames of wet from `position`. rings[h] holds the channel's diffuser
    // rings, stage j's slot 0 at Reverb::diffuserOffset(j).
    void (*runDiffusersAndCross)(float* const rings[2], const CrossPair& cross,
                                 std::int32_t position, float* const wet[2], int frames);

    // The dry/wet mix of consecutive frames (stride 1), in place or not: out = dry x in -
    // 1e-16 + wetGain x wet. Returns whether any frame's L^2 + R^2 exceeds `threshold`.
    bool (*mix)(const float* inLeft, const float* inRight, const float* const wet[2], float dry,
                float wetGain, float threshold, float* outLeft, float* outRight, int frames);
};

// The kernels of `path` where this processor runs it, else of the widest path below it;
// null for the plain loops.
const LaneKernels* laneKernels(SimdPath path);

} // namespace tinelo
