// Resonant low-pass biquad of the master chain, for one channel (float) or both
// (FloatPair).
#pragma once

#include "instrument/FloatPair.h"

namespace tinelo {

// Cookbook low-pass normalised by a0, feedback signs folded in so both feedback terms
// are added.
struct LowPassCoefficients {
    float b0 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

// The cutoff is kept below 0.49 x the sample rate: at Nyquist the filter is unstable.
LowPassCoefficients lowPassCoefficients(float cutoffHz, float q, float sampleRate);

template <class T>
struct BasicLowPassFilter {
    T x1{}, x2{}, y1{}, y2{};

    void clear() { *this = BasicLowPassFilter{}; }

    // One value through the filter.
    T step(T x, const LowPassCoefficients& c) {
        const T y = c.a1 * y1 + c.a2 * y2 + 1e-31f + c.b0 * (x + x2 + 1e-31f + 2.0f * x1);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Filters `frames` values `stride` apart in place.
    void process(float* samples, int stride, int frames, const LowPassCoefficients& c) {
        BasicLowPassFilter s = *this;
        for (int k = 0; k < frames; ++k)
            samples[k * stride] = s.step(samples[k * stride], c);
        *this = s;
    }
};

using LowPassFilter = BasicLowPassFilter<float>;
using StereoLowPassFilter = BasicLowPassFilter<FloatPair>;

} // namespace tinelo
