// What the reverb's lane kernels (CombLanes.h, DiffuserLanes.h) work on, and the plain
// per-frame steps they share for the ends of calls and of rings.
#pragma once

#include <cstdint>

#include "instrument/Reverb.h"

namespace tinelo {

// One channel's 32 comb lines: each line reads its slot p, writes slot p + length, and
// its tap at p + tap is added to wet (even lines) or subtracted (odd lines), lines in
// order. `lines` is slot 0 of the first of 32 rings of 4,096 slots, Reverb::kLineStride
// floats apart, each with Reverb::kRingPad spare floats on either side.
struct CombBank {
    float* lines;
    const std::int32_t* length;
    const float* feedback;
    float* state; // damping state per line
    float damping;
    std::int32_t tap;
    const float* input; // the channel's frames, `stride` apart
    float* wet;         // the channel's wet sums, consecutive
};

// The cross-feeding pair: rings A and B of 4,096 slots and their low-pass states.
struct CrossPair {
    float* a;
    float* b;
    float* stateA;
    float* stateB;
};

// The plain comb step of all 32 lines over `frames` frames from slot `position`; input and
// wet start at the bank's frame `first`.
void combFrames(const CombBank& bank, std::int32_t position, int first, int stride, int frames);

// Copies the first `count` slots of each of the 32 comb rings into the pad after its end,
// so that a run read from the last slots on continues into them.
void mirrorCombHeads(float* lines, int count);

// Runs of `count` frames written across a ring's end (bit s of `crossing`: line s's run,
// written from slot to[s] on into the pad) copied 4,096 floats lower, onto the first
// slots; the rest of each copy lands in the pad before the ring, which is never read.
void copyCrossingRuns(float* lines, const std::int64_t* to, std::uint32_t crossing, int count);

// Copies the first `count` slots of each of `stages` diffuser rings (Reverb::kDiffuserStride
// floats apart) into the pad after its end.
void mirrorDiffuserHeads(float* rings, int stages, int count);

// One allpass step of the plain loop: reads slot p, writes slot p + m, returns the output.
inline float allpassStep(float* ring, std::int32_t p, std::int32_t m, float x) {
    constexpr std::int32_t kMask = Reverb::kDiffuserSize - 1;
    const float u = ring[p];
    ring[(p + m) & kMask] = (x + 1e-16f + u) * 0.5f;
    return 1.5f * u - 0.5f * x;
}

} // namespace tinelo
