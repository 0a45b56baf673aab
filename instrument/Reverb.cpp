#include "instrument/Reverb.h"

#include <algorithm>
#include <cmath>

#include "instrument/LaneKernels.h"

namespace tinelo {
namespace {

// Line i of the left channel uses entry 2i, of the right channel 2i + 1.
constexpr int32_t kLineLengths[65] = {
    1069, 1091, 1103, 1117, 1151, 1163, 1187, 1201, 1223, 1231, 1259, 1279, 1291,
    1301, 1319, 1327, 1373, 1399, 1427, 1433, 1451, 1459, 1483, 1489, 1511, 1531,
    1553, 1567, 1583, 1601, 1613, 1621, 1657, 1667, 1697, 1709, 1733, 1747, 1777,
    1787, 1811, 1831, 1867, 1873, 1889, 1907, 1933, 1951, 1987, 1997, 2011, 2027,
    2053, 2069, 2087, 2099, 2129, 2137, 2153, 2179, 2213, 2237, 2251, 2269, 2287,
};
constexpr int32_t kOutputTap[2] = {1060, 1082};
constexpr int32_t kLineMask = Reverb::kLineSize - 1;
constexpr int32_t kDiffuserMask = Reverb::kDiffuserSize - 1;
constexpr int32_t kIdleLimit = 65535999;
constexpr float kInputThreshold = 2.5e-10f;
constexpr float kOutputThreshold = 2.5118865e-10f;

// Whether any frame's L^2 + R^2 exceeds the threshold. The whole chunk, without an early
// way out, so that the test runs in vectors.
bool loudFrame(const float* left, const float* right, int stride, int frames, float threshold) {
    bool loud = false;
    if (stride == 1) {
        for (int k = 0; k < frames; ++k)
            loud |= left[k] * left[k] + right[k] * right[k] > threshold;
        return loud;
    }
    for (int k = 0; k < frames; ++k) {
        const float l = left[k * stride], r = right[k * stride];
        loud |= l * l + r * r > threshold;
    }
    return loud;
}

} // namespace

// Set up for 44.1 kHz, a 3 s tail and full amount until the first reset replaces it.
Reverb::Reverb() : lanes_(laneKernels(defaultSimdPath())) {
    setUp(44100.0f, 3.0f, 0.2f, 1.0f);
}

void Reverb::update(const ReverbSettings& settings) {
    const float a = settings.amount * settings.amount;
    const float e = 0.3f * settings.damping + 0.1f;
    const float len = settings.length >= 0.01f ? settings.length : 0.01f;
    const float s = settings.sampleRate;
    if (s == sampleRate_ && len == clampedLength_ && e == damping_ && a == amountSquared_)
        return;
    setUp(s, len, e, a);
}

void Reverb::setUp(float sampleRate, float length, float damping, float amountSquared) {
    sampleRate_ = sampleRate;
    clampedLength_ = length;
    damping_ = damping;
    amountSquared_ = amountSquared;
    wetScale_ = 0.125f / std::sqrt(length);
    // Each line's loop falls by 60 dB in `length` seconds.
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < kLines; ++i) {
            const int32_t d = std::min(kLineLengths[2 * i + h], kLineSize - 2);
            length_[h][i] = d;
            feedback_[h][i] = std::pow(0.001f, 1.0f / ((sampleRate * length) / float(d)));
        }
}

void Reverb::clear() {
    for (auto& channel : lines_)
        for (CombLine& line : channel)
            line.fill(0.0f);
    for (auto& channel : diffusers_)
        for (DiffuserRing& diffuser : channel)
            diffuser.fill(0.0f);
    crossA_.fill(0.0f);
    crossB_.fill(0.0f);
    for (auto& channel : dampingState_)
        channel.fill(0.0f);
    crossStateA_ = 0.0f;
    crossStateB_ = 0.0f;
    position_ = 0;
}

void Reverb::setSimdPath(SimdPath path) {
    lanes_ = laneKernels(path);
}

void Reverb::processSegment(float* left, float* right, int stride, int frames,
                            const ReverbSettings& settings) {
    if (settings.amount < 0.001f) {
        update(settings);
        return;
    }
    if (amountSquared_ < 1e-5f)
        clear();
    update(settings);
    render(left, right, left, right, frames, stride);
}

void Reverb::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                    int frames, int stride) {
    for (int done = 0; done < frames; done += kDiffuserSize) {
        const int n = std::min(frames - done, kDiffuserSize);
        const long offset = long(done) * stride;
        renderChunk(inLeft + offset, inRight + offset, outLeft + offset, outRight + offset, n,
                    stride);
    }
}

void Reverb::renderChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int n, int stride) {
    if (idleFrames_ <= kIdleLimit)
        idleFrames_ += n;
    if (loudFrame(inLeft, inRight, stride, n, kInputThreshold))
        idleFrames_ = 0;
    if (idleFrames_ > n + kIdleAfter) {
        // Idle: memories and position stay as they are until sound returns.
        if (outLeft != inLeft || outRight != inRight)
            for (int k = 0; k < n; ++k)
                outLeft[k * stride] = outRight[k * stride] = 0.0f;
        return;
    }
    std::fill_n(wet_[0].begin(), n, 0.0f);
    std::fill_n(wet_[1].begin(), n, 0.0f);

    const LaneKernels* lanes = lanes_;
    if (lanes) {
        const float* input[2] = {inLeft, inRight};
        CombBank banks[2];
        for (int h = 0; h < 2; ++h) {
            banks[h].lines = line(h, 0);
            banks[h].length = length_[h].data();
            banks[h].feedback = feedback_[h].data();
            banks[h].state = dampingState_[h].data();
            banks[h].damping = damping_;
            banks[h].tap = kOutputTap[h];
            banks[h].input = input[h];
            banks[h].wet = wet_[h].data();
        }
        lanes->runCombs(banks, position_, stride, n);
        float* const rings[2] = {diffuser(0, 0), diffuser(1, 0)};
        float* const wet[2] = {wet_[0].data(), wet_[1].data()};
        const CrossPair cross{crossA_.data(), crossB_.data(), &crossStateA_, &crossStateB_};
        lanes->runDiffusersAndCross(rings, cross, position_, wet, n);
    } else {
        runCombs(0, inLeft, n, stride);
        runCombs(1, inRight, n, stride);
        runDiffusers(0, n);
        runDiffusers(1, n);
        runCrossPair(n);
    }
    position_ = (position_ + n) & kLineMask;

    // Equal-power crossfade between dry and wet.
    const float dry = std::sqrt(1.0f - amountSquared_);
    const float wet = std::sqrt(amountSquared_) * wetScale_;
    bool loud = false;
    if (lanes && stride == 1) {
        const float* const wetIn[2] = {wet_[0].data(), wet_[1].data()};
        loud = lanes->mix(inLeft, inRight, wetIn, dry, wet, kOutputThreshold, outLeft, outRight, n);
    } else {
        for (int k = 0; k < n; ++k) {
            const float l = dry * inLeft[k * stride] - 1e-16f + wet * wet_[0][k];
            const float r = dry * inRight[k * stride] - 1e-16f + wet * wet_[1][k];
            outLeft[k * stride] = l;
            outRight[k * stride] = r;
            loud |= l * l + r * r > kOutputThreshold;
        }
    }
    if (loud)
        idleFrames_ = 0;
}

// Four lines run side by side over the whole chunk, then the next four: their damping
// recursions are independent, so the processor overlaps them, and each frame still
// adds the taps in line order. A line's slot p holds what was written d frames
// earlier: a feedback loop of d frames.
void Reverb::runCombs(int h, const float* input, int n, int stride) {
    constexpr int kSide = 4;
    const float e = damping_;
    const int32_t tap = kOutputTap[h];
    float* wet = wet_[h].data();
    for (int first = 0; first < kLines; first += kSide) {
        float* ring[kSide];
        int32_t d[kSide];
        float f[kSide], z[kSide];
        for (int s = 0; s < kSide; ++s) {
            ring[s] = line(h, first + s);
            d[s] = length_[h][first + s];
            f[s] = feedback_[h][first + s];
            z[s] = dampingState_[h][first + s];
        }
        int32_t p = position_;
        for (int k = 0; k < n; ++k) {
            const float in = input[k * stride] + 1e-16f;
            float sum = wet[k];
            for (int s = 0; s < kSide; ++s) {
                const float x = in + ring[s][p];
                z[s] = (z[s] - x) * e + x;
                ring[s][(p + d[s]) & kLineMask] = z[s] * f[s];
                // Even lines add their tap, odd lines subtract it (first is even).
                const float t = ring[s][(p + tap) & kLineMask];
                sum = (s & 1) ? sum - t : sum + t;
            }
            wet[k] = sum;
            p = (p + 1) & kLineMask;
        }
        for (int s = 0; s < kSide; ++s)
            dampingState_[h][first + s] = z[s];
    }
}

// Nine allpasses (z^-m - 0.5) / (1 - 0.5 z^-m) in series.
void Reverb::runDiffusers(int h, int n) {
    float* wet = wet_[h].data();
    for (int j = 0; j < kDiffusers; ++j) {
        float* buffer = diffuser(h, j);
        const int32_t m = kDiffuserLengths[j];
        int32_t p = position_ & kDiffuserMask;
        for (int k = 0; k < n; ++k) {
            const float u = buffer[p];
            buffer[(p + m) & kDiffuserMask] = (wet[k] + 1e-16f + u) * 0.5f;
            wet[k] = 1.5f * u - 0.5f * wet[k];
            p = (p + 1) & kDiffuserMask;
        }
    }
}

// Each channel's low-passed, long-delayed wet signal feeds the other with a small
// negative gain.
void Reverb::runCrossPair(int n) {
    float* wetL = wet_[0].data();
    float* wetR = wet_[1].data();
    float sA = crossStateA_, sB = crossStateB_;
    int32_t p = position_;
    for (int k = 0; k < n; ++k) {
        crossA_[(p + kCrossDelayA) & kLineMask] = wetL[k] + 1e-16f;
        crossB_[(p + kCrossDelayB) & kLineMask] = wetR[k] + 1e-16f;
        sA = 0.9f * sA + 0.1f * crossA_[p];
        sB = 0.9f * sB + 0.1f * crossB_[p];
        wetL[k] = wetL[k] - 0.1f * sB;
        wetR[k] = wetR[k] - 0.1f * sA;
        p = (p + 1) & kLineMask;
    }
    crossStateA_ = sA;
    crossStateB_ = sB;
}

} // namespace tinelo
