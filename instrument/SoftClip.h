// Cubic soft clip of the master chain.
#pragma once

#include "instrument/FloatPair.h"

namespace tinelo {

// x - 0.18 x^3 rises to its peak at |x| = 1/sqrt(0.54) and would fall beyond it (to 0.56
// at 2, then through zero); past that point it is held at its peak, so that no input,
// however hot, comes out louder or folded back.
inline constexpr float kSoftClipKnee = 1.36082768f; // 1 / sqrt(0.54)
// The largest value the formula reaches in single precision (a few floats either side of
// the knee reach it; the knee itself gives one step less).
inline constexpr float kSoftClipPeak = 0.907218456f;

inline float softClip(float x) {
    if (x >= kSoftClipKnee)
        return kSoftClipPeak;
    if (x <= -kSoftClipKnee)
        return -kSoftClipPeak;
    return x - 0.18f * (x * x * x);
}

// Both channels of a frame, each as above.
inline FloatPair softClip(FloatPair x) {
    const FloatPair peak = {kSoftClipPeak, kSoftClipPeak};
    FloatPair y = x - 0.18f * (x * x * x);
    y = x >= kSoftClipKnee ? peak : y;
    return x <= -kSoftClipKnee ? -peak : y;
}

} // namespace tinelo
