// How loud a rendering is, for tests that ask whether something sounded, stayed silent or rang
// on.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace tinelo::test {

inline double energy(std::span<const float> samples) {
    double sum = 0.0;
    for (float s : samples)
        sum += double(s) * s;
    return sum;
}

inline float peak(std::span<const float> samples) {
    float most = 0.0f;
    for (float s : samples)
        most = std::max(most, std::fabs(s));
    return most;
}

// Seconds from sample `from` until the rendering stays below -80 dBFS, looking up to `to`.
inline double ringSeconds(std::span<const float> samples, std::size_t from, std::size_t to,
                          double sampleRate) {
    std::size_t last = from;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        if (std::fabs(samples[i]) > 1e-4f)
            last = i;
    return double(last - from) / sampleRate;
}

} // namespace tinelo::test
