// The reverb's comb bank and diffusers with AVX2, bit-identical to the plain loops:
// every value goes through the same single-precision operations in the same order.
#pragma once

#include <cstdint>

namespace tinelo {

// True when this processor runs the AVX2 reverb loops.
bool reverbLanesAvailable();

// One channel's 32 comb lines over `frames` frames: each line reads its slot p, writes
// slot p + length, and its tap at p + tap is added to wet (even lines) or subtracted
// (odd lines), lines in order. `lines` holds 32 rings of 4,096 floats, `lineStride`
// floats apart.
struct CombBank {
  float* lines;
  const std::int32_t* length;
  const float* feedback;
  float* state;  // damping state per line
  float damping;
  std::int32_t tap;
  int lineStride;
};
void runCombLanes(const CombBank& bank, std::int32_t position, const float* input, int stride,
                  float* wet, int frames);

// One channel's nine allpasses in series over `frames` frames of wet, each on a ring of
// 2,048 floats (`rings` holds them back to back).
void runDiffuserLanes(float* rings, const std::int32_t* lengths, int stages,
                      std::int32_t position, float* wet, int frames);

}  // namespace tinelo
