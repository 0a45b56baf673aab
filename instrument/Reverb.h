// Algorithmic stereo reverb: per channel 32 damped feedback delay lines summed with
// alternating signs, nine allpass diffusers in series, and a cross-feeding delay pair;
// mixed with the dry signal by an equal-power law. It stops working while silent.
#pragma once

#include <array>
#include <cstdint>

#include "instrument/SimdPath.h"

namespace tinelo {

struct LaneKernels;

struct ReverbSettings {
    float sampleRate;
    float amount;  // Rev. Amount 0..1
    float length;  // Rev. Length, seconds to fall by 60 dB
    float damping; // Rev. Damping 0..1
};

class Reverb {
public:
    static constexpr int kLines = 32;
    static constexpr int kLineSize = 4096;     // lines and cross rings; a mask wraps them
    static constexpr int kDiffuserSize = 2048; // also the longest chunk
    static constexpr int kDiffusers = 9;
    static constexpr int kIdleAfter = 16384; // quiet frames before the reverb stops
    // The cross pair's delays: ring A is fed by the left wet signal, ring B by the right.
    static constexpr std::int32_t kCrossDelayA = 2333;
    static constexpr std::int32_t kCrossDelayB = 2297;
    // The allpass delays, in the order the wet signal passes them.
    static constexpr std::int32_t kDiffuserLengths[kDiffusers] = {541, 271, 137, 67, 31,
                                                                  17,  7,   3,   1};
    // Every comb and diffuser ring keeps kRingPad spare floats on either side of its
    // slots, so that the lanes pass can move a run of frames that crosses the ring's end
    // as one vector (see CombLanes.h); the slots proper start at kRingPad. Comb rings
    // thus sit 128 bytes more than their size apart: at one shared position the 64 lines
    // fall into different cache sets instead of competing for one.
    static constexpr int kRingPad = 16;
    static constexpr int kLineStride = kLineSize + 2 * kRingPad;
    static constexpr int kDiffuserStride = kDiffuserSize + 2 * kRingPad;

    Reverb();

    // Brings feedbacks and wet scale up to date; does nothing when nothing changed.
    void update(const ReverbSettings& settings);
    // All memories to 0 and the position to 0; the idle count stays.
    void clear();
    // Processes `frames` frames in chunks of at most 2,048; input and output may be
    // the same buffers.
    void render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                int frames, int stride);

    // The instrument's last stage of a segment, in place: below an amount of 0.001 only
    // the set-up follows the parameters; rising from (nearly) off starts from silence.
    void processSegment(float* left, float* right, int stride, int frames,
                        const ReverbSettings& settings);
    // clear() when a recursion holds a value that is not finite; true when it did
    // (NonFiniteRecovery.cpp).
    bool clearIfNonFinite();

    // The vector path of the comb bank, diffusers and mix (defaultSimdPath() at first; a
    // path this processor lacks gives the widest below it). Every path gives identical
    // output.
    void setSimdPath(SimdPath path);

    float lineFeedback(int channel, int line) const { return feedback_[channel][line]; }
    int lineLength(int channel, int line) const { return length_[channel][line]; }
    float dampingCoefficient() const { return damping_; }
    float amountSquared() const { return amountSquared_; }
    float wetScale() const { return wetScale_; }
    int position() const { return position_; }
    int32_t idleFrames() const { return idleFrames_; }

private:
    // Stores the set-up values; line lengths and feedbacks and the wet scale follow them.
    void setUp(float sampleRate, float length, float damping, float amountSquared);
    void renderChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                     int frames, int stride);
    void runCombs(int channel, const float* input, int frames, int stride);
    void runDiffusers(int channel, int frames);
    void runCrossPair(int frames);

    float* line(int h, int i) { return lines_[h][i].data() + kRingPad; }
    float* diffuser(int h, int j) { return diffusers_[h][j].data() + kRingPad; }

    using Line = std::array<float, kLineSize>;
    using CombLine = std::array<float, kLineStride>;
    using DiffuserRing = std::array<float, kDiffuserStride>;
    std::array<std::array<CombLine, kLines>, 2> lines_{};
    std::array<std::array<DiffuserRing, kDiffusers>, 2> diffusers_{};
    Line crossA_{};
    Line crossB_{};
    std::array<std::array<float, kLines>, 2> dampingState_{};
    float crossStateA_ = 0.0f;
    float crossStateB_ = 0.0f;
    std::array<std::array<int32_t, kLines>, 2> length_{};
    std::array<std::array<float, kLines>, 2> feedback_{};
    int32_t position_ = 0;
    float sampleRate_ = 0.0f;
    float amountSquared_ = 0.0f;
    float clampedLength_ = 0.0f;
    float damping_ = 0.0f;
    float wetScale_ = 0.0f;
    std::array<std::array<float, kDiffuserSize>, 2> wet_{};
    int32_t idleFrames_ = 0;
    const LaneKernels* lanes_;
};

} // namespace tinelo
