// One-pole DC blocker of the master chain, for one channel (float) or both (FloatPair).
#pragma once

#include "instrument/FloatPair.h"

namespace tinelo {

template <class T>
struct BasicDcBlocker {
    T previousInput{};
    T previousOutput{};

    void clear() { *this = BasicDcBlocker{}; }

    // One value through the blocker.
    T step(T x) {
        const T v = x + 1e-31f;
        const T y = v - previousInput + 1e-31f + 0.999f * previousOutput;
        previousInput = v;
        previousOutput = y;
        return y;
    }

    void process(float* samples, int stride, int frames) {
        BasicDcBlocker s = *this;
        for (int k = 0; k < frames; ++k)
            samples[k * stride] = s.step(samples[k * stride]);
        *this = s;
    }
};

using DcBlocker = BasicDcBlocker<float>;
using StereoDcBlocker = BasicDcBlocker<FloatPair>;

} // namespace tinelo
