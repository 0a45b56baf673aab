/*
 * Runs the comb recursion for a CombBank one line at a time over all frames, with the same
 * arithmetic as Reverb::runCombs. Positions and damping states are read from the bank and written
 * back.
 */
#include "instrument/ReverbLanes.h"

#include <cstddef>

namespace tinelo {

void combFrames(const CombBank& bank, int first, int stride, int frames) {
    const float* input = bank.input + std::ptrdiff_t(first) * stride;
    float* wet = bank.wet + first;
    for (int s = 0; s < Reverb::kLines; ++s) {
        float* line = bank.slots + bank.offset[s];
        const std::int32_t d = bank.length[s];
        const float f = bank.feedback[s];
        const float e = bank.damping;
        float z = bank.state[s];
        std::int32_t at = bank.position[s];
        std::int32_t tap = at + bank.tap - (at + bank.tap >= d ? d : 0);
        for (int k = 0; k < frames; ++k) {
            const float x = input[k * stride] + 1e-16f + line[at];
            z = (z - x) * e + x;
            line[at] = z * f;
            const float t = line[tap];
            wet[k] = (s & 1) ? wet[k] - t : wet[k] + t;
            if (++at == d)
                at = 0;
            if (++tap == d)
                tap = 0;
        }
        bank.state[s] = z;
        bank.position[s] = at;
    }
}

} // namespace tinelo
