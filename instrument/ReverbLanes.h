// The reverb's comb bank and diffusers with AVX2, bit-identical to the plain loops:
// every value goes through the same single-precision operations in the same order.
#pragma once

#include <cstdint>

namespace tinelo {

// True when this processor runs the AVX2 reverb loops.
bool reverbLanesAvailable();
// True when it also runs the AVX-512 comb bank (runCombLanes16).
bool reverbSixteenLanesAvailable();

// One channel's 32 comb lines over `frames` frames: each line reads its slot p, writes
// slot p + length, and its tap at p + tap is added to wet (even lines) or subtracted
// (odd lines), lines in order. `lines` is slot 0 of the first of 32 rings of 4,096
// slots, Reverb::kLineStride floats apart, each with Reverb::kRingPad spare floats on
// either side.
struct CombBank {
    float* lines;
    const std::int32_t* length;
    const float* feedback;
    float* state; // damping state per line
    float damping;
    std::int32_t tap;
};
void runCombLanes(const CombBank& bank, std::int32_t position, const float* input, int stride,
                  float* wet, int frames);
// The same sixteen lines side by side; only where reverbSixteenLanesAvailable().
void runCombLanes16(const CombBank& bank, std::int32_t position, const float* input, int stride,
                    float* wet, int frames);

// The cross-feeding pair: rings A and B of 4,096 slots and their low-pass states.
struct CrossPair {
    float* a;
    float* b;
    float* stateA;
    float* stateB;
};

// Both channels' allpasses in series (Reverb::kDiffuserLengths), then the cross pair,
// over `frames` frames of wet. rings[h] is slot 0 of the channel's first diffuser ring
// of 2,048 slots; the next follow Reverb::kDiffuserStride floats apart, each with
// Reverb::kRingPad spare floats on either side.
void runDiffusersAndCrossLanes(float* const rings[2], const CrossPair& cross, std::int32_t position,
                               float* const wet[2], int frames);

// The dry/wet mix of consecutive frames (stride 1), in place or not: out = dry x in -
// 1e-16 + wetGain x wet. Returns whether any frame's L^2 + R^2 exceeds `threshold`.
bool mixLanes(const float* inLeft, const float* inRight, const float* const wet[2], float dry,
              float wetGain, float threshold, float* outLeft, float* outRight, int frames);

} // namespace tinelo
