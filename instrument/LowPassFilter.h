// Resonant low-pass biquad of the master chain, one state per channel.
#pragma once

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

struct LowPassFilter {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void clear() { *this = LowPassFilter{}; }

    // One value through the filter.
    float step(float x, const LowPassCoefficients& c) {
        const float y = c.a1 * y1 + c.a2 * y2 + 1e-31f + c.b0 * (x + x2 + 1e-31f + 2.0f * x1);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Filters `frames` values `stride` apart in place.
    void process(float* samples, int stride, int frames, const LowPassCoefficients& c) {
        LowPassFilter s = *this;
        for (int k = 0; k < frames; ++k)
            samples[k * stride] = s.step(samples[k * stride], c);
        *this = s;
    }
};

} // namespace tinelo
