#include "instrument/ReverbLanes.h"

#include <cstring>

namespace tinelo {
namespace {

constexpr std::int32_t kLineSize = Reverb::kLineSize;
constexpr std::int32_t kLineMask = kLineSize - 1;
constexpr int kLines = Reverb::kLines;
constexpr int kStride = Reverb::kLineStride;

} // namespace

void combFrames(const CombBank& bank, std::int32_t position, int first, int stride, int frames) {
    const float* input = bank.input + std::ptrdiff_t(first) * stride;
    float* wet = bank.wet + first;
    for (int s = 0; s < kLines; ++s) {
        float* line = bank.lines + s * kStride;
        const std::int32_t d = bank.length[s];
        const float f = bank.feedback[s];
        const float e = bank.damping;
        float z = bank.state[s];
        std::int32_t q = position;
        for (int k = 0; k < frames; ++k) {
            const float x = input[k * stride] + 1e-16f + line[q];
            z = (z - x) * e + x;
            line[(q + d) & kLineMask] = z * f;
            const float t = line[(q + bank.tap) & kLineMask];
            wet[k] = (s & 1) ? wet[k] - t : wet[k] + t;
            q = (q + 1) & kLineMask;
        }
        bank.state[s] = z;
    }
}

void mirrorCombHeads(float* lines, int count) {
    for (int s = 0; s < kLines; ++s)
        for (int i = 0; i < count; ++i)
            lines[s * kStride + kLineSize + i] = lines[s * kStride + i];
}

void copyCrossingRuns(float* lines, const std::int64_t* to, std::uint32_t crossing, int count) {
    for (int s = 0; s < kLines; ++s)
        if (crossing & (1u << s)) {
            float* const run = lines + s * kStride + to[s];
            std::memcpy(run - kLineSize, run, std::size_t(count) * sizeof(float));
        }
}

void mirrorDiffuserHeads(float* rings, int stages, int count) {
    for (int j = 0; j < stages; ++j)
        for (int i = 0; i < count; ++i)
            rings[j * Reverb::kDiffuserStride + Reverb::kDiffuserSize + i] =
                rings[j * Reverb::kDiffuserStride + i];
}

} // namespace tinelo
