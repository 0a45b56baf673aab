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

// The reverb's fixed structure: its delay lines and where their rings lie in memory.
struct ReverbShape {
    static constexpr int kLines = 32;
    static constexpr int kLineSize = 4096;     // the position's and the cross rings' cycle
    static constexpr int kDiffuserSize = 2048; // the longest chunk
    static constexpr int kDiffusers = 9;
    static constexpr int kIdleAfter = 16384; // quiet frames before the reverb stops
    // Line i of the left channel uses entry 2i, of the right channel 2i + 1.
    static constexpr std::int32_t kLineLengths[65] = {
        1069, 1091, 1103, 1117, 1151, 1163, 1187, 1201, 1223, 1231, 1259, 1279, 1291,
        1301, 1319, 1327, 1373, 1399, 1427, 1433, 1451, 1459, 1483, 1489, 1511, 1531,
        1553, 1567, 1583, 1601, 1613, 1621, 1657, 1667, 1697, 1709, 1733, 1747, 1777,
        1787, 1811, 1831, 1867, 1873, 1889, 1907, 1933, 1951, 1987, 1997, 2011, 2027,
        2053, 2069, 2087, 2099, 2129, 2137, 2153, 2179, 2213, 2237, 2251, 2269, 2287,
    };
    // Where each channel's lines are tapped for the wet sum, in frames before the write.
    static constexpr std::int32_t kOutputTaps[2] = {1060, 1082};
    // The cross pair's delays: ring A is fed by the left wet signal, ring B by the right.
    static constexpr std::int32_t kCrossDelayA = 2333;
    static constexpr std::int32_t kCrossDelayB = 2297;
    // The allpass delays, in the order the wet signal passes them.
    static constexpr std::int32_t kDiffuserLengths[kDiffusers] = {541, 271, 137, 67, 31,
                                                                  17,  7,   3,   1};

    // Line i of channel h delays by this many frames.
    static constexpr std::int32_t combLength(int h, int i) {
        return kLineLengths[2 * i + h] < kLineSize - 2 ? kLineLengths[2 * i + h] : kLineSize - 2;
    }
    // The rings keep kRingPad spare floats on either side of their slots, so that the lanes
    // passes can move a run of frames that crosses a ring's end as one vector (see
    // CombLanes.h and DiffuserLanes.h).
    static constexpr int kRingPad = 16;
    // The lanes passes' longest run of frames.
    static constexpr int kLongestRun = 8;
    // Each comb line is a ring of exactly its length: a frame reads its slot (written one
    // length earlier), writes the slot anew, and reads its tap the tap's distance ahead.
    // That is the delay line of the plain formulas (whose rings of 4,096 slots only ever
    // hold one length's worth of values) in 40% of the memory, and each write lands on the
    // line just read. The lines lie one after another, line (h, i) at combOffset(h, i).
    static constexpr int combOffset(int h, int i) {
        int offset = kRingPad;
        for (int n = 0; n < 2 * kLines; ++n) {
            if (n == h * kLines + i)
                return offset;
            offset += combLength(n / kLines, n % kLines) + 2 * kRingPad;
        }
        return offset - kRingPad;
    }
    // Allpass stage j's ring: the smallest power of two that holds its delay plus a run
    // of frames, so that reads (at the position) and writes (the delay ahead) of one run
    // never meet; a mask of the shared position wraps it.
    static constexpr int diffuserSize(int j) {
        int size = 2 * kLongestRun;
        while (size < kDiffuserLengths[j] + kLongestRun)
            size *= 2;
        return size;
    }
    static constexpr int diffuserOffset(int j) {
        int offset = kRingPad;
        for (int n = 0; n < j; ++n)
            offset += diffuserSize(n) + 2 * kRingPad;
        return offset;
    }
};

class Reverb : public ReverbShape {
public:
    // The floats of all comb rings and of one channel's diffuser rings, pads included.
    static constexpr int kCombFloats = combOffset(2, 0);
    static constexpr int kDiffuserFloats = diffuserOffset(kDiffusers) - kRingPad;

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

    // Asks for the memory the next `frames` frames will touch (see Prefetch.h); nothing
    // while the reverb is idle.
    void prefetch(int frames) const;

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

    float* diffuser(int h, int j) { return diffusers_[h].data() + diffuserOffset(j); }

    using Ring = std::array<float, kLineSize>;
    // The memories start cleared, but only when first used: an instrument is reset before
    // it renders, and its reset clears them anyway.
    std::array<float, kCombFloats> combs_;
    std::array<std::array<float, kDiffuserFloats>, 2> diffusers_;
    Ring crossA_;
    Ring crossB_;
    std::array<std::array<float, kLines>, 2> dampingState_{};
    // Each comb line's slot for the next frame (each cycles through its own length).
    std::array<std::array<int32_t, kLines>, 2> combPosition_{};
    float crossStateA_ = 0.0f;
    float crossStateB_ = 0.0f;
    std::array<std::array<int32_t, kLines>, 2> length_{};
    std::array<std::array<int32_t, kLines>, 2> offset_{};
    std::array<std::array<float, kLines>, 2> feedback_{};
    int32_t position_ = 0;
    float sampleRate_ = 0.0f;
    float amountSquared_ = 0.0f;
    float clampedLength_ = 0.0f;
    float damping_ = 0.0f;
    float wetScale_ = 0.0f;
    float dryGain_ = 0.0f;
    float wetGain_ = 0.0f;
    std::array<std::array<float, kDiffuserSize>, 2> wet_;
    int32_t idleFrames_ = 0;
    bool cleared_ = false;
    const LaneKernels* lanes_;
};

} // namespace tinelo
