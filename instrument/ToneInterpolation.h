// Four-point Lagrange interpolation of a stored tone, in the exact operation order the
// voices use (single precision, no contraction).
#pragma once

namespace tinelo {

// The polynomial through (0, s0), (1, s1), (2, s2), (3, s3) at t in 0..1: the point
// lies between the first two samples. 1e-31 keeps silent voices out of denormals.
inline float interpolateTone(float t, float s0, float s1, float s2, float s3) {
    return ((t - 3.0f) *
                (3.0f * t * ((1.0f - t) * s2 + (t - 2.0f) * s1) - (t - 1.0f) * (t - 2.0f) * s0) +
            t * (t - 1.0f) * (t - 2.0f) * s3) /
               6.0f +
           1e-31f;
}

} // namespace tinelo
