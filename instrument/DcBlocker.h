// One-pole DC blocker of the master chain, one state per channel.
#pragma once

namespace tinelo {

struct DcBlocker {
    float previousInput = 0.0f;
    float previousOutput = 0.0f;

    void clear() { *this = DcBlocker{}; }

    // One value through the blocker.
    float step(float x) {
        const float v = x + 1e-31f;
        const float y = v - previousInput + 1e-31f + 0.999f * previousOutput;
        previousInput = v;
        previousOutput = y;
        return y;
    }

    void process(float* samples, int stride, int frames) {
        DcBlocker s = *this;
        for (int k = 0; k < frames; ++k)
            samples[k * stride] = s.step(samples[k * stride]);
        *this = s;
    }
};

} // namespace tinelo
