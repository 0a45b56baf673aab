/*
 * Turns cutoff, Q and sample rate into biquad terms already divided by a0, so that step needs no
 * division.
 */
#include "instrument/LowPassFilter.h"

#include <cmath>

namespace tinelo {

LowPassCoefficients lowPassCoefficients(float cutoffHz, float q, float sampleRate) {
    const float limit = 0.49f * sampleRate;
    // Written negated so that a NaN cutoff is also clamped; at 48000 Hz the limit is 23520 Hz.
    if (!(cutoffHz < limit))
        cutoffHz = limit;
    // The angle constant is 6.28318530716 exactly, not 2 pi to full precision.
    const float w = float(double(cutoffHz) * 6.28318530716 / double(sampleRate));
    const double cosw = std::cos(double(w));
    const float alpha = float(std::sin(double(w)) / (2.0 * double(q)));
    const float a0 = 1.0f + alpha;
    LowPassCoefficients c;
    c.b0 = float((1.0 - cosw) * 0.5 / double(a0));
    // Positive because the feedback sign is folded in.
    c.a1 = float(2.0 * cosw / double(a0));
    c.a2 = (alpha - 1.0f) / a0;
    return c;
}

} // namespace tinelo
