// What the reverb's lane kernels (CombLanes.h, DiffuserLanes.h) work on, and the plain
// per-frame steps they share for the ends of calls and of rings.
#pragma once

#include <cstdint>

#include "instrument/Reverb.h"

namespace tinelo {

// One channel's 32 comb lines (see Reverb.h): each line is a ring of its own length
// whose slot at its position a frame reads and rewrites, and its tap, the tap distance
// further on, is added to wet (even lines) or subtracted (odd lines), lines in order.
struct CombBank {
    float* slots;               // the storage the offsets count from
    const std::int32_t* offset; // slot 0 of each line; kRingPad spare floats either side
    const std::int32_t* length; // each line's ring length
    std::int32_t* position;     // each line's slot for the next frame, moved on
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

// The plain comb step of all 32 lines over `frames` frames; input and wet start at the
// bank's frame `first`.
void combFrames(const CombBank& bank, int first, int stride, int frames);

// A line's first `count` slots copied into the pad after its end (`length` slots on), so
// that a run read from the last slots on continues into them.
inline void mirrorHead(float* slots, std::int32_t length, int count) {
    for (int i = 0; i < count; ++i)
        slots[length + i] = slots[i];
}

// A run of `count` written from `run` on across its ring's end copied `length` floats
// lower: its part past the end lands on the first slots and the rest in the pad before
// the ring, which is never read.
inline void copyCrossingRun(float* run, std::int32_t length, int count) {
    for (int i = 0; i < count; ++i)
        run[i - length] = run[i];
}

// One allpass step of the plain loop on a ring of mask + 1 slots: reads slot p, writes
// slot p + m, returns the output.
inline float allpassStep(float* ring, std::int32_t mask, std::int32_t p, std::int32_t m, float x) {
    const float u = ring[p];
    ring[(p + m) & mask] = (x + 1e-16f + u) * 0.5f;
    return 1.5f * u - 0.5f * x;
}

} // namespace tinelo
