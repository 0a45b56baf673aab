// Cubic soft clip of the master chain. No clamping: past about 1.36 in magnitude the
// cubic falls again, which is how the instrument has always sounded when overdriven.
#pragma once

namespace tinelo {

inline float softClip(float x) {
    return x - 0.18f * (x * x * x);
}

} // namespace tinelo
