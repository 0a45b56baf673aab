// The master chain: filter coefficients and stability, room echoes, clip and gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "instrument/MasterChain.h"
#include "instrument/SoftClip.h"

namespace tinelo {
namespace {

TEST(LowPass, DefaultCoefficientsAt44100) {
    LowPassCoefficients c = lowPassCoefficients(7000.0f, 0.6f, 44100.0f);
    EXPECT_NEAR(c.b0, 0.1345435f, 1e-7f);
    EXPECT_NEAR(c.a1, 0.6382816f, 1e-7f);
    EXPECT_NEAR(c.a2, -0.1764557f, 1e-7f);
}

// At or above Nyquist the filter would ring up without bound; the cutoff is held below
// 0.49 x the sample rate.
TEST(LowPass, StaysFiniteWithTheCutoffAtOrPastNyquist) {
    struct Case {
        float cutoff, q, rate;
    } cases[] = {{20000.0f, 1.41f, 22050.0f},
                 {20000.0f, 1.41f, 32000.0f},
                 {1e6f, 1.41f, 44100.0f},
                 {20000.0f, 0.4f, 22050.0f}};
    for (const Case& c : cases) {
        LowPassCoefficients k = lowPassCoefficients(c.cutoff, c.q, c.rate);
        EXPECT_EQ(k.b0, lowPassCoefficients(0.49f * c.rate, c.q, c.rate).b0);
        LowPassFilter filter;
        std::vector<float> signal(20000);
        for (size_t n = 0; n < signal.size(); ++n)
            signal[n] = (n % 2) ? 0.9f : -0.9f;
        filter.process(signal.data(), 1, int(signal.size()), k);
        for (float v : signal)
            ASSERT_LT(std::fabs(v), 100.0f) << c.cutoff << " Hz at " << c.rate;
    }
}

TEST(StereoRoom, EchoesOfAnImpulse) {
    auto chain = std::make_unique<MasterChain>();
    chain->recompute({7000.0f, 0.6f, 1.0f, 1.0f, 44100.0f});
    ASSERT_EQ(chain->room().delay(), 441);
    EXPECT_EQ(chain->room().gain(), 0.66666f);

    auto room = std::make_unique<StereoRoom>();
    room->setDelay(441);
    room->setGain(0.66666f);
    std::vector<float> left(2000, 0.0f), right(2000, 0.0f);
    left[0] = right[0] = 1.0f;
    room->process(left.data(), right.data(), 1, 2000);
    const float g = 0.66666f;
    EXPECT_FLOAT_EQ(left[0], 1.0f);
    EXPECT_FLOAT_EQ(left[441], g);
    EXPECT_FLOAT_EQ(left[882], -0.5f * g);
    EXPECT_FLOAT_EQ(left[1323], 0.25f * g);
    EXPECT_FLOAT_EQ(right[441], -g);
    EXPECT_FLOAT_EQ(right[882], -0.5f * g);
    EXPECT_FLOAT_EQ(right[1323], -0.25f * g);
    EXPECT_LT(std::fabs(left[440]), 1e-20f);
}

TEST(StereoRoom, NoAmountAddsNothingButTheRingsRun) {
    auto room = std::make_unique<StereoRoom>();
    room->setDelay(220);
    room->setGain(0.0f);
    std::vector<float> left(500, 0.25f), right(500, -0.5f);
    room->process(left.data(), right.data(), 1, 500);
    for (int k = 0; k < 500; ++k) {
        EXPECT_EQ(left[k], 0.25f);
        EXPECT_EQ(right[k], -0.5f);
    }
    EXPECT_EQ(room->position(), 500);
}

TEST(MasterChain, DefaultRoomAndClip) {
    auto chain = std::make_unique<MasterChain>();
    chain->recompute({7000.0f, 0.6f, 1.0f, 0.5f, 44100.0f});
    EXPECT_EQ(chain->room().delay(), 220);
}

// Past its knee the cubic would fall and fold over (2.0 gave 0.56); it is held at its
// peak instead, and below the knee it is the formula unchanged.
TEST(SoftClip, HeldAtItsPeakPastTheKnee) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {kSoftClipKnee, 1.5f, 2.0f, 48.9f, 1e30f, inf}) {
        EXPECT_EQ(softClip(x), kSoftClipPeak) << x;
        EXPECT_EQ(softClip(-x), -kSoftClipPeak) << x;
    }
    EXPECT_NEAR(kSoftClipPeak, 2.0 / 3.0 / std::sqrt(0.54), 1e-7);
    EXPECT_EQ(softClip(0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(softClip(std::numeric_limits<float>::quiet_NaN())));
    // Below the knee: the formula, never above the held peak (densely near the knee).
    float highest = 0.0f;
    for (float x = 1.3f; x < kSoftClipKnee; x = std::nextafter(x, 2.0f)) {
        ASSERT_EQ(softClip(x), x - 0.18f * (x * x * x)) << x;
        ASSERT_EQ(softClip(-x), -softClip(x)) << x;
        highest = std::max(highest, softClip(x));
    }
    EXPECT_EQ(highest, kSoftClipPeak);
    for (float x : {0.25f, -0.5f, 1.0f, -1.2f})
        EXPECT_EQ(softClip(x), x - 0.18f * (x * x * x)) << x;
}

// However hot the input, the chain's output stays within the output gain times the peak.
TEST(MasterChain, HotInputStaysWithinThePeak) {
    auto chain = std::make_unique<MasterChain>();
    chain->recompute({7000.0f, 1.41f, 1.0f, 0.5f, 44100.0f});
    std::vector<float> left(4096), right(4096);
    for (size_t k = 0; k < left.size(); ++k) {
        left[k] = (k / 50 % 2) ? 200.0f : -200.0f;
        right[k] = 0.5f * left[k];
    }
    chain->process(left.data(), right.data(), 1, int(left.size()), 2.0f);
    for (size_t k = 0; k < left.size(); ++k) {
        ASSERT_LE(std::fabs(left[k]), 2.0f * kSoftClipPeak) << k;
        ASSERT_LE(std::fabs(right[k]), 2.0f * kSoftClipPeak) << k;
    }
}

// The chain written out frame by frame and channel by channel, as a reference for the
// instrument's chain, which steps both channels together and rests in silence.
class ReferenceChain {
public:
    void set(const MasterSettings& s) {
        c = lowPassCoefficients(s.filterHz, s.q, s.sampleRate);
        roomGain = 0.66666f * s.roomAmount;
        delay = roomDelayFrames(0.01f * s.roomSize * s.sampleRate);
    }
    void process(float* left, float* right, int frames, float gain) {
        for (int k = 0; k < frames; ++k) {
            float* io[2] = {left + k, right + k};
            float x[2];
            for (int h = 0; h < 2; ++h) {
                const float in = 0.25f * *io[h];
                const float y = c.a1 * y1[h] + c.a2 * y2[h] + 1e-31f +
                                c.b0 * (in + x2[h] + 1e-31f + 2.0f * x1[h]);
                x2[h] = x1[h];
                x1[h] = in;
                y2[h] = y1[h];
                y1[h] = y;
                x[h] = y;
            }
            const int w = (p + delay) & 65535;
            ringL[w] += x[0] + 1e-31f - 0.5f * ringL[p];
            ringR[w] += x[1] + 1e-31f + 0.5f * ringR[p];
            x[0] = x[0] + 1e-31f + roomGain * ringL[p];
            x[1] = x[1] + 1e-31f - roomGain * ringR[p];
            ringL[p] = ringR[p] = 0.0f;
            p = (p + 1) & 65535;
            for (int h = 0; h < 2; ++h) {
                const float v = x[h] + 1e-31f;
                const float y = v - dcIn[h] + 1e-31f + 0.999f * dcOut[h];
                dcIn[h] = v;
                dcOut[h] = y;
                float clipped = y - 0.18f * (y * y * y);
                if (y >= kSoftClipKnee)
                    clipped = kSoftClipPeak;
                if (y <= -kSoftClipKnee)
                    clipped = -kSoftClipPeak;
                *io[h] = gain * clipped;
            }
        }
    }

private:
    LowPassCoefficients c;
    float roomGain = 0.0f;
    int delay = 0, p = 0;
    float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {}, dcIn[2] = {}, dcOut[2] = {};
    std::vector<float> ringL = std::vector<float>(65536), ringR = std::vector<float>(65536);
};

// Sound, hot sound, long silences (where the chain comes to rest and skips the frames),
// gain and room changes at rest and in sound, a delay of 0 and one longer than a call.
TEST(MasterChain, MatchesTheStepByStepReferenceBitForBit) {
    auto chain = std::make_unique<MasterChain>();
    auto reference = std::make_unique<ReferenceChain>();
    auto set = [&](MasterSettings s) {
        chain->recompute(s);
        reference->set(s);
    };
    set({7000.0f, 0.6f, 1.0f, 0.5f, 48000.0f});
    chain->clearFilters();
    chain->clearRoom();
    unsigned seed = 7;
    bool rested = false;
    auto run = [&](int segments, int frames, float level, float gain) {
        for (int n = 0; n < segments; ++n) {
            std::vector<float> l(frames), r(frames);
            for (int k = 0; level != 0.0f && k < frames; ++k) {
                seed = seed * 1664525u + 1013904223u;
                l[k] = level * (float(seed >> 8) * 1.2e-7f - 1.0f);
                r[k] = -0.5f * l[k];
            }
            std::vector<float> refL = l, refR = r;
            rested |= chain->atRest();
            chain->process(l.data(), r.data(), 1, frames, gain, level == 0.0f);
            reference->process(refL.data(), refR.data(), frames, gain);
            ASSERT_EQ(std::memcmp(l.data(), refL.data(), l.size() * sizeof(float)), 0);
            ASSERT_EQ(std::memcmp(r.data(), refR.data(), r.size() * sizeof(float)), 0);
        }
    };
    run(10, 256, 1.0f, 1.0f);
    run(5, 100, 40.0f, 2.0f);  // far past the clip's knee
    run(400, 256, 0.0f, 1.0f); // the DC blocker settles last, after about 70,000 frames
    EXPECT_TRUE(rested);
    run(50, 77, 0.0f, 4.0f); // a new gain at rest
    run(3, 64, 0.5f, 4.0f);  // sound wakes it
    const MasterSettings rooms[] = {{3000.0f, 1.41f, 0.5f, 0.1f, 48000.0f},
                                    {20000.0f, 0.4f, 1.0f, 1.0f, 48000.0f},
                                    {7000.0f, 0.6f, 1.0f, 0.0f, 48000.0f}, // delay 0
                                    {7000.0f, 0.6f, 0.3f, 0.05f, 48000.0f}};
    // Not every setting settles on a fixed point: some end with the last bit alternating
    // (a filter near Nyquist), and then the chain keeps computing.
    for (const MasterSettings& room : rooms) {
        run(300, 500, 0.0f, 1.0f);
        set(room);                 // the room changes after a long silence
        run(300, 300, 0.0f, 1.0f); // the delay changed while silent
        run(1, 70000, 0.0f, 1.0f); // past the ring's length in one call
        run(4, 1000, 0.3f, 1.0f);
    }
}

} // namespace
} // namespace tinelo
