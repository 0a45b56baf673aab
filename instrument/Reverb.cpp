/*
 * Runs the stereo reverb in chunks of up to 2,048 frames. Settings become per-line feedbacks and
 * crossfade gains only when they change. Each chunk then passes the input through 32 comb lines
 * per channel into the wet buffers, through the allpass chain and the cross pair, and mixes dry
 * and wet into the output. Either the lane kernels or the plain loops below do the work, on the
 * same rings, positions and states. An idle count, reset by loud input or output, lets a silent
 * reverb skip both rendering and prefetching.
 */
#include "instrument/Reverb.h"

#include <algorithm>
#include <cmath>

#include "instrument/LaneKernels.h"
#include "instrument/Prefetch.h"

namespace tinelo {
namespace {

// Wraps the shared position and the cross rings' indices; a mask works because kLineSize is a
// power of two (4,096).
constexpr int32_t kLineMask = Reverb::kLineSize - 1;
// The idle count stops growing once past this, so a long silence cannot overflow it.
constexpr int32_t kIdleLimit = 65535999;
// Compared with one frame's L^2 + R^2, not with a single sample.
constexpr float kInputThreshold = 2.5e-10f;
constexpr float kOutputThreshold = 2.5118865e-10f;

// Whether any frame's L^2 + R^2 exceeds the threshold. The whole chunk is counted,
// without an early way out, so that the test runs in vectors.
bool loudFrame(const float* left, const float* right, int stride, int frames, float threshold) {
    int loud = 0;
    if (stride == 1) {
        for (int k = 0; k < frames; ++k)
            loud += left[k] * left[k] + right[k] * right[k] > threshold;
        return loud != 0;
    }
    for (int k = 0; k < frames; ++k) {
        const float l = left[k * stride], r = right[k * stride];
        loud += l * l + r * r > threshold;
    }
    return loud != 0;
}

} // namespace

// Set up for 44.1 kHz, a 3 s tail and full amount until the first reset replaces it.
Reverb::Reverb() : lanes_(laneKernels(defaultSimdPath())) {
    // The damping coefficient 0.2 is what update() derives from a damping setting of 1/3 (0.3 ×
    // 1/3 + 0.1).
    setUp(44100.0f, 3.0f, 0.2f, 1.0f);
}

void Reverb::update(const ReverbSettings& settings) {
    // Stored squared, so setUp's equal-power gains come out as sqrt(1 - amount^2) and amount:
    // amount 0.6 gives dry 0.8 and wet 0.6 × wetScale_.
    const float a = settings.amount * settings.amount;
    // Damping 0..1 maps to a low-pass coefficient of 0.1..0.4; a larger value keeps more of the
    // previous state each frame.
    const float e = 0.3f * settings.damping + 0.1f;
    // Lengths below 0.01 s are raised to it, keeping sqrt(length) and the feedback exponent's
    // divisor away from zero.
    const float len = settings.length >= 0.01f ? settings.length : 0.01f;
    const float s = settings.sampleRate;
    // Compares derived values, so settings that map to the same set-up (two lengths both below
    // 0.01, say) skip the 64 pow calls.
    if (s == sampleRate_ && len == clampedLength_ && e == damping_ && a == amountSquared_)
        return;
    setUp(s, len, e, a);
}

void Reverb::setUp(float sampleRate, float length, float damping, float amountSquared) {
    sampleRate_ = sampleRate;
    clampedLength_ = length;
    damping_ = damping;
    amountSquared_ = amountSquared;
    // A 3 s length gives 0.125 / 1.732 ≈ 0.072; longer tails are scaled down.
    wetScale_ = 0.125f / std::sqrt(length);
    // The equal-power crossfade's gains, here rather than in every chunk.
    dryGain_ = std::sqrt(1.0f - amountSquared);
    wetGain_ = std::sqrt(amountSquared) * wetScale_;
    // Each line's loop falls by 60 dB in `length` seconds.
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < kLines; ++i) {
            const int32_t d = combLength(h, i);
            length_[h][i] = d;
            offset_[h][i] = combOffset(h, i);
            // f = 0.001^(d / (sampleRate × length)). For d = 1,069 at 44,100 Hz and 3 s, the loop
            // runs 123.8 times in the length, so f ≈ 0.946, and 123.8 passes multiply by 0.001.
            feedback_[h][i] = std::pow(0.001f, 1.0f / ((sampleRate * length) / float(d)));
        }
}

void Reverb::clear() {
    combs_.fill(0.0f);
    for (auto& channel : combPosition_)
        channel.fill(0);
    for (auto& channel : diffusers_)
        channel.fill(0.0f);
    crossA_.fill(0.0f);
    crossB_.fill(0.0f);
    for (auto& channel : dampingState_)
        channel.fill(0.0f);
    crossStateA_ = 0.0f;
    crossStateB_ = 0.0f;
    position_ = 0;
    // Lets render skip its own clear and lets prefetch run.
    cleared_ = true;
}

void Reverb::setSimdPath(SimdPath path) {
    lanes_ = laneKernels(path);
}

void Reverb::prefetch(int frames) const {
    // Nothing is asked for before the memories are first cleared, nor while renderChunk would
    // treat the chunk as idle.
    if (!cleared_ || idleFrames_ > kIdleAfter)
        return;
    // At most a chunk's reach; longer calls stream through the rings anyway.
    const int n = std::min(frames, 256);
    const std::size_t bytes = std::size_t(n) * sizeof(float);
    const auto ring = [&](const float* slots, int mask, int at, bool forWriting) {
        // With a 16-slot ring (mask 15), n = 256 and at = 37: count is 16, first is 5, inRing is
        // 11, and the remaining 5 come from slot 0.
        const int count = std::min(n, mask + 1); // a small ring is asked for whole
        const int first = at & mask;
        const int inRing = std::min(count, mask + 1 - first);
        prefetchRange(slots + first, std::size_t(inRing) * sizeof(float), forWriting);
        if (inRing < count)
            prefetchRange(slots, std::size_t(count - inRing) * sizeof(float), forWriting);
    };
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < kLines; ++i) {
            // Each line reads and rewrites its slots at its position, and reads its tap.
            const float* slots = combs_.data() + offset_[h][i];
            const int32_t d = length_[h][i];
            const int32_t at = combPosition_[h][i];
            // A single wrap suffices because both tap distances (1,060 and 1,082) are shorter than
            // every line of their channel.
            const int32_t tap = at + kOutputTaps[h] - (at + kOutputTaps[h] >= d ? d : 0);
            prefetchRange(slots + at, std::size_t(std::min(n, d - at)) * sizeof(float), true);
            prefetchRange(slots + tap, std::size_t(std::min(n, d - tap)) * sizeof(float));
            // When the chunk runs past the ring's end from either the slot or the tap, the line's
            // first slots are asked for as well.
            if (n > std::min(d - at, d - tap))
                prefetchRange(slots, bytes, true);
        }
        for (int j = 0; j < kDiffusers; ++j) {
            const float* slots = diffusers_[h].data() + diffuserOffset(j);
            ring(slots, diffuserSize(j) - 1, position_, false);
            // Each allpass reads at the position and writes its delay ahead, so both windows are
            // fetched.
            ring(slots, diffuserSize(j) - 1, position_ + kDiffuserLengths[j], true);
        }
        prefetchRange(wet_[h].data(), bytes, true);
    }
    ring(crossA_.data(), kLineMask, position_, false);
    ring(crossA_.data(), kLineMask, position_ + kCrossDelayA, true);
    ring(crossB_.data(), kLineMask, position_, false);
    ring(crossB_.data(), kLineMask, position_ + kCrossDelayB, true);
}

void Reverb::processSegment(float* left, float* right, int stride, int frames,
                            const ReverbSettings& settings) {
    // Nearly off: no processing and the memories stay as they are, but the set-up still follows,
    // so amountSquared_ records that the reverb was off.
    if (settings.amount < 0.001f) {
        update(settings);
        return;
    }
    // amountSquared_ still holds the previous segment's value here: coming back from below 1e-5
    // wipes the stale tail before the new settings apply.
    if (amountSquared_ < 1e-5f)
        clear();
    update(settings);
    render(left, right, left, right, frames, stride);
}

void Reverb::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                    int frames, int stride) {
    if (!cleared_)
        clear();
    // wet_ holds kDiffuserSize frames, so 5,000 frames run as 2,048, 2,048 and 904.
    for (int done = 0; done < frames; done += kDiffuserSize) {
        const int n = std::min(frames - done, kDiffuserSize);
        const long offset = long(done) * stride;
        renderChunk(inLeft + offset, inRight + offset, outLeft + offset, outRight + offset, n,
                    stride);
    }
}

void Reverb::renderChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int n, int stride) {
    // Counts the frames since the last loud input or output.
    if (idleFrames_ <= kIdleLimit)
        idleFrames_ += n;
    if (loudFrame(inLeft, inRight, stride, n, kInputThreshold))
        idleFrames_ = 0;
    // idleFrames_ already includes this chunk, so this asks whether more than kIdleAfter quiet
    // frames came before it: with n = 256, 16,385 before gives 16,641 > 16,640.
    if (idleFrames_ > n + kIdleAfter) {
        // Idle: memories and position stay as they are until sound returns.
        if (outLeft != inLeft || outRight != inRight)
            for (int k = 0; k < n; ++k)
                outLeft[k * stride] = outRight[k * stride] = 0.0f;
        return;
    }
    // The comb passes add into wet_, so it must start at zero.
    std::fill_n(wet_[0].begin(), n, 0.0f);
    std::fill_n(wet_[1].begin(), n, 0.0f);

    const LaneKernels* lanes = lanes_;
    if (lanes) {
        const float* input[2] = {inLeft, inRight};
        CombBank banks[2];
        for (int h = 0; h < 2; ++h) {
            banks[h].slots = combs_.data();
            banks[h].offset = offset_[h].data();
            banks[h].position = combPosition_[h].data();
            banks[h].length = length_[h].data();
            banks[h].feedback = feedback_[h].data();
            banks[h].state = dampingState_[h].data();
            banks[h].damping = damping_;
            banks[h].tap = kOutputTaps[h];
            banks[h].input = input[h];
            banks[h].wet = wet_[h].data();
        }
        // The combs must run before the diffusers, which read the comb sums from wet_ and rewrite
        // them in place.
        lanes->runCombs(banks, stride, n);
        float* const rings[2] = {diffusers_[0].data(), diffusers_[1].data()};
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
    // Advanced once per chunk, after the passes that read the old value. Every diffuser ring is a
    // power of two of at most 4,096, so wrapping at 4,096 keeps position_ & mask continuous for
    // each ring.
    position_ = (position_ + n) & kLineMask;

    // Equal-power crossfade between dry and wet.
    const float dry = dryGain_;
    const float wet = wetGain_;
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
    // Loud output keeps the count at zero, so the tail runs on after the input stops, until it has
    // stayed below the output threshold for kIdleAfter frames.
    if (loud)
        idleFrames_ = 0;
}

// Four lines run side by side over the whole chunk, then the next four: their damping
// recursions are independent, so the processor overlaps them, and each frame still
// adds the taps in line order. A line's slot holds what was written one length earlier:
// a feedback loop of that many frames.
void Reverb::runCombs(int h, const float* input, int n, int stride) {
    constexpr int kSide = 4;
    const float e = damping_;
    float* wet = wet_[h].data();
    for (int first = 0; first < kLines; first += kSide) {
        float* ring[kSide];
        int32_t d[kSide], at[kSide], tap[kSide];
        float f[kSide], z[kSide];
        for (int s = 0; s < kSide; ++s) {
            ring[s] = combs_.data() + offset_[h][first + s];
            d[s] = length_[h][first + s];
            at[s] = combPosition_[h][first + s];
            tap[s] = at[s] + kOutputTaps[h];
            if (tap[s] >= d[s])
                tap[s] -= d[s];
            f[s] = feedback_[h][first + s];
            z[s] = dampingState_[h][first + s];
        }
        // Spans of frames in which no line's slot or tap passes its ring's end.
        for (int k = 0; k < n;) {
            // The fewest frames before any of the four slots or taps reaches its ring's end; a
            // line of 1,069 at slot 1,060 allows at most 9. Inside the span, indices need no wrap.
            int span = n - k;
            for (int s = 0; s < kSide; ++s)
                span = std::min({span, d[s] - at[s], d[s] - tap[s]});
            for (int j = 0; j < span; ++j, ++k) {
                const float in = input[k * stride] + 1e-16f;
                float sum = wet[k];
                for (int s = 0; s < kSide; ++s) {
                    const float x = in + ring[s][at[s] + j];
                    // A one-pole low-pass, z = e·z + (1 − e)·x. Scaled by f, it goes back into the
                    // slot, so each round of the loop loses f and some highs.
                    z[s] = (z[s] - x) * e + x;
                    ring[s][at[s] + j] = z[s] * f[s];
                    // Even lines add their tap, odd lines subtract it (first is even).
                    const float t = ring[s][tap[s] + j];
                    sum = (s & 1) ? sum - t : sum + t;
                }
                wet[k] = sum;
            }
            for (int s = 0; s < kSide; ++s) {
                // The span never exceeds d − at or d − tap, so each index either stays inside its
                // ring or lands exactly on d and wraps to 0.
                at[s] = at[s] + span == d[s] ? 0 : at[s] + span;
                tap[s] = tap[s] + span == d[s] ? 0 : tap[s] + span;
            }
        }
        for (int s = 0; s < kSide; ++s) {
            dampingState_[h][first + s] = z[s];
            combPosition_[h][first + s] = at[s];
        }
    }
}

// Nine allpasses (z^-m - 0.5) / (1 - 0.5 z^-m) in series.
void Reverb::runDiffusers(int h, int n) {
    float* wet = wet_[h].data();
    for (int j = 0; j < kDiffusers; ++j) {
        float* buffer = diffuser(h, j);
        const int32_t m = kDiffuserLengths[j];
        const int32_t mask = diffuserSize(j) - 1;
        int32_t p = position_ & mask;
        for (int k = 0; k < n; ++k) {
            const float u = buffer[p];
            // Written m slots ahead and read back m frames later as u; the ring is larger than m,
            // so the write never lands on slot p.
            buffer[(p + m) & mask] = (wet[k] + 1e-16f + u) * 0.5f;
            // wet is rewritten in place, so stage j + 1 filters this stage's output.
            wet[k] = 1.5f * u - 0.5f * wet[k];
            p = (p + 1) & mask;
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
        // The rings take this frame's wet sums before the cross terms below change them, and give
        // them back 2,333 (A) or 2,297 (B) frames later at p.
        crossA_[(p + kCrossDelayA) & kLineMask] = wetL[k] + 1e-16f;
        crossB_[(p + kCrossDelayB) & kLineMask] = wetR[k] + 1e-16f;
        sA = 0.9f * sA + 0.1f * crossA_[p];
        sB = 0.9f * sB + 0.1f * crossB_[p];
        // Left subtracts the low-passed right ring and right subtracts the left one, both from
        // before this frame's update.
        wetL[k] = wetL[k] - 0.1f * sB;
        wetR[k] = wetR[k] - 0.1f * sA;
        p = (p + 1) & kLineMask;
    }
    crossStateA_ = sA;
    crossStateB_ = sB;
}

} // namespace tinelo
