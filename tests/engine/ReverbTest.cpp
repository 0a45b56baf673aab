// The reverb: set-up values, bypass at amount 0, chunking, idle detection, arrival times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "instrument/Reverb.h"

namespace tinelo {
namespace {

constexpr ReverbSettings kDefaults{44100.0f, 0.3f, 1.0f, 0.33f};

std::vector<float> noise(int n, float scale, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

TEST(Reverb, ReferenceSetUpAt44100) {
    auto reverb = std::make_unique<Reverb>();
    reverb->update(kDefaults);
    EXPECT_NEAR(reverb->lineFeedback(0, 0), 0.8458219f, 1e-7f);
    EXPECT_EQ(reverb->lineLength(1, 31), 2269);
    EXPECT_NEAR(reverb->lineFeedback(1, 31), 0.7008842f, 1e-7f);
    EXPECT_NEAR(reverb->dampingCoefficient(), 0.199f, 1e-7f);
    EXPECT_NEAR(std::sqrt(1.0f - reverb->amountSquared()), 0.9539392f, 1e-7f);
    EXPECT_NEAR(std::sqrt(reverb->amountSquared()) * reverb->wetScale(), 0.0375f, 1e-7f);
}

TEST(Reverb, ConstructionSetUpAndShortLengths) {
    auto reverb = std::make_unique<Reverb>();
    EXPECT_EQ(reverb->amountSquared(), 1.0f);
    EXPECT_NEAR(reverb->wetScale(), 0.125f / std::sqrt(3.0f), 1e-8f);
    EXPECT_EQ(reverb->dampingCoefficient(), 0.2f);
    ReverbSettings shortest = kDefaults;
    shortest.length = 0.001f;
    reverb->update(shortest);
    EXPECT_NEAR(reverb->wetScale(), 0.125f / std::sqrt(0.01f), 1e-6f);
    const float fb = reverb->lineFeedback(0, 0);
    shortest.sampleRate = 48000.0f; // a new rate alone recomputes the feedbacks
    reverb->update(shortest);
    EXPECT_NE(reverb->lineFeedback(0, 0), fb);
}

TEST(Reverb, AmountBelowOneThousandthPassesTheSignalBitForBit) {
    for (float amount : {0.0f, 0.0009f}) {
        auto reverb = std::make_unique<Reverb>();
        std::vector<float> left = noise(3000, 0.5f, 1), right = noise(3000, 0.5f, 2);
        const std::vector<float> dryL = left, dryR = right;
        ReverbSettings s = kDefaults;
        s.amount = amount;
        reverb->processSegment(left.data(), right.data(), 1, 3000, s);
        EXPECT_EQ(std::memcmp(left.data(), dryL.data(), 3000 * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(right.data(), dryR.data(), 3000 * sizeof(float)), 0);
        EXPECT_EQ(reverb->amountSquared(), amount * amount);
    }
}

TEST(Reverb, RisingFromOffStartsFromSilence) {
    auto used = std::make_unique<Reverb>();
    auto fresh = std::make_unique<Reverb>();
    ReverbSettings on = kDefaults, off = kDefaults;
    off.amount = 0.0f;
    std::vector<float> loudL = noise(4000, 0.5f, 3), loudR = noise(4000, 0.5f, 4);
    used->processSegment(loudL.data(), loudR.data(), 1, 4000, on);
    used->processSegment(loudL.data(), loudR.data(), 1, 4000, off);
    fresh->processSegment(loudL.data(), loudR.data(), 1, 4000, off);

    std::vector<float> aL = noise(3000, 0.5f, 5), aR = noise(3000, 0.5f, 6);
    std::vector<float> bL = aL, bR = aR;
    used->processSegment(aL.data(), aR.data(), 1, 3000, on);
    fresh->processSegment(bL.data(), bR.data(), 1, 3000, on);
    EXPECT_EQ(aL, bL);
    EXPECT_EQ(aR, bR);
}

// 5,000 frames go as chunks of 2,048, 2,048 and 904: the same as three such calls.
TEST(Reverb, LongCallsAreChunksOf2048) {
    auto whole = std::make_unique<Reverb>();
    auto parts = std::make_unique<Reverb>();
    whole->update(kDefaults);
    parts->update(kDefaults);
    std::vector<float> aL = noise(5000, 0.5f, 7), aR = noise(5000, 0.5f, 8);
    std::vector<float> bL = aL, bR = aR;
    whole->render(aL.data(), aR.data(), aL.data(), aR.data(), 5000, 1);
    int offset = 0;
    for (int n : {2048, 2048, 904}) {
        parts->render(bL.data() + offset, bR.data() + offset, bL.data() + offset,
                      bR.data() + offset, n, 1);
        offset += n;
    }
    EXPECT_EQ(aL, bL);
    EXPECT_EQ(aR, bR);
    EXPECT_EQ(whole->position(), 5000 % 4096);
}

TEST(Reverb, IdlesAfterQuietFramesAndWakesOnSound) {
    auto reverb = std::make_unique<Reverb>();
    reverb->update(kDefaults);
    reverb->clear();
    std::vector<float> left(1024, 0.0f), right(1024, 0.0f);
    int lastPosition = -1;
    int blocks = 0;
    // Fresh and silent: the position advances until more than 16,384 quiet frames.
    while (reverb->position() != lastPosition && blocks < 40) {
        lastPosition = reverb->position();
        reverb->render(left.data(), right.data(), left.data(), right.data(), 1024, 1);
        ++blocks;
    }
    EXPECT_EQ(blocks * 1024 - 1024, 17 * 1024); // 17 blocks processed, the 18th skipped
    EXPECT_GT(reverb->idleFrames(), 1024 + Reverb::kIdleAfter);
    std::fill(left.begin(), left.end(), 0.0f);
    reverb->render(left.data(), right.data(), left.data(), right.data(), 1024, 1);
    for (float v : left)
        EXPECT_EQ(v, 0.0f); // idle in place: buffers untouched

    // Idle with separate buffers: outputs are written as zeros.
    std::vector<float> in(1024, 1e-9f), outL(1024, 7.0f), outR(1024, 7.0f);
    reverb->render(in.data(), in.data(), outL.data(), outR.data(), 1024, 1);
    EXPECT_EQ(outL[5], 0.0f);

    // Sound resumes processing in the same call.
    left[100] = 0.5f;
    reverb->render(left.data(), right.data(), left.data(), right.data(), 1024, 1);
    EXPECT_EQ(reverb->position(), (lastPosition + 1024) % 4096);
    EXPECT_EQ(reverb->idleFrames(), 0);
}

// An impulse reaches its own channel's wet signal after 9 frames (shortest line minus
// its tap) and the other channel's after 2,333 + 9 through the cross pair.
TEST(Reverb, ImpulseArrivalTimes) {
    auto reverb = std::make_unique<Reverb>();
    ReverbSettings full = kDefaults;
    full.amount = 1.0f; // no dry signal
    reverb->update(full);
    reverb->clear();
    std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
    left[0] = 1.0f;
    reverb->processSegment(left.data(), right.data(), 1, 4096, full);
    auto firstAudible = [](const std::vector<float>& v) {
        for (size_t k = 0; k < v.size(); ++k)
            if (std::fabs(v[k]) > 1e-7f)
                return int(k);
        return -1;
    };
    EXPECT_EQ(firstAudible(left), 9);
    EXPECT_EQ(firstAudible(right), 2333 + 9);
}

// The reverb written out step by step, one line at a time, as a reference for the
// instrument's reverb, which runs several lines side by side.
class ReferenceReverb {
public:
    explicit ReferenceReverb(const Reverb& setUp) {
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 32; ++i) {
                d[h][i] = setUp.lineLength(h, i);
                f[h][i] = setUp.lineFeedback(h, i);
            }
        e = setUp.dampingCoefficient();
        a = setUp.amountSquared();
        w = setUp.wetScale();
    }

    void render(float* l, float* r, int n) { // one chunk, never idle
        std::vector<float> wet[2] = {std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
        float* in[2] = {l, r};
        const int tap[2] = {1060, 1082};
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 32; ++i) {
                std::vector<float>& line = lines[h][i];
                int p = position;
                for (int k = 0; k < n; ++k) {
                    float x = in[h][k] + 1e-16f + line[p];
                    z[h][i] = (z[h][i] - x) * e + x;
                    line[(p + d[h][i]) % 4096] = z[h][i] * f[h][i];
                    wet[h][k] += (i % 2 ? -1.0f : 1.0f) * line[(p + tap[h]) % 4096];
                    p = (p + 1) % 4096;
                }
            }
        const int m[9] = {541, 271, 137, 67, 31, 17, 7, 3, 1};
        for (int h = 0; h < 2; ++h)
            for (int j = 0; j < 9; ++j) {
                int p = position % 2048;
                for (int k = 0; k < n; ++k) {
                    float u = diff[h][j][p];
                    diff[h][j][(p + m[j]) % 2048] = (wet[h][k] + 1e-16f + u) * 0.5f;
                    wet[h][k] = 1.5f * u - 0.5f * wet[h][k];
                    p = (p + 1) % 2048;
                }
            }
        int p = position;
        for (int k = 0; k < n; ++k) {
            A[(p + 2333) % 4096] = wet[0][k] + 1e-16f;
            B[(p + 2297) % 4096] = wet[1][k] + 1e-16f;
            sA = 0.9f * sA + 0.1f * A[p];
            sB = 0.9f * sB + 0.1f * B[p];
            wet[0][k] = wet[0][k] - 0.1f * sB;
            wet[1][k] = wet[1][k] - 0.1f * sA;
            p = (p + 1) % 4096;
        }
        position = (position + n) % 4096;
        const float dry = std::sqrt(1.0f - a), wetGain = std::sqrt(a) * w;
        for (int k = 0; k < n; ++k) {
            l[k] = dry * l[k] - 1e-16f + wetGain * wet[0][k];
            r[k] = dry * r[k] - 1e-16f + wetGain * wet[1][k];
        }
    }

private:
    int d[2][32];
    float f[2][32], z[2][32] = {}, e, a, w, sA = 0, sB = 0;
    std::vector<float> lines[2][32] = {};
    std::vector<float> diff[2][9];
    std::vector<float> A = std::vector<float>(4096), B = std::vector<float>(4096);
    int position = 0;

public:
    ReferenceReverb& sized() {
        for (auto& c : lines)
            for (auto& line : c)
                line.assign(4096, 0.0f);
        for (auto& c : diff)
            for (auto& dd : c)
                dd.assign(2048, 0.0f);
        return *this;
    }
};

// The vector paths this processor runs.
std::vector<SimdPath> lanePaths() {
    std::vector<SimdPath> paths;
    for (SimdPath path : {SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512})
        if (runnableSimdPath(path) == path)
            paths.push_back(path);
    return paths;
}

// Every path this processor runs (the plain loops too) against the reference, over
// enough calls of odd sizes that the rings wrap at every alignment.
TEST(Reverb, MatchesTheStepByStepReferenceBitForBit) {
    std::vector<SimdPath> paths = lanePaths();
    paths.push_back(SimdPath::kPlain);
    for (SimdPath path : paths) {
        SCOPED_TRACE(simdPathName(path));
        auto reverb = std::make_unique<Reverb>();
        reverb->setSimdPath(path);
        ReverbSettings s{48000.0f, 0.7f, 2.5f, 0.8f};
        reverb->update(s);
        reverb->clear();
        ReferenceReverb reference(*reverb);
        reference.sized();
        for (int n : {1, 100, 2048, 777, 1500, 13, 8, 2047, 1999, 64, 3}) {
            std::vector<float> l = noise(n, 0.5f, unsigned(n)), r = noise(n, 0.5f, unsigned(n + 1));
            std::vector<float> rl = l, rr = r;
            reverb->processSegment(l.data(), r.data(), 1, n, s);
            reference.render(rl.data(), rr.data(), n);
            ASSERT_EQ(std::memcmp(l.data(), rl.data(), n * sizeof(float)), 0) << n;
            ASSERT_EQ(std::memcmp(r.data(), rr.data(), n * sizeof(float)), 0) << n;
        }
    }
}

// Interleaved channels (stride 2) and long calls: the vector passes equal the plain one.
TEST(Reverb, LanesEqualThePlainPassWithInterleavedChannels) {
    for (SimdPath path : lanePaths()) {
        SCOPED_TRACE(simdPathName(path));
        auto lanes = std::make_unique<Reverb>();
        auto plain = std::make_unique<Reverb>();
        lanes->setSimdPath(path);
        plain->setSimdPath(SimdPath::kPlain);
        const ReverbSettings s{44100.0f, 0.5f, 1.5f, 0.2f};
        for (int n : {5000, 9, 4093, 700, 2048, 31}) {
            std::vector<float> a = noise(2 * n, 0.5f, unsigned(n)), b = a;
            lanes->processSegment(a.data(), a.data() + 1, 2, n, s);
            plain->processSegment(b.data(), b.data() + 1, 2, n, s);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << n;
        }
    }
}

// Runs that cross a ring's end at every alignment: calls that stop just short of the
// comb rings' end (4,096) and of the diffusers' (2,048), then short odd calls over it.
// The lanes pass must equal the plain one after every call.
TEST(Reverb, LanesEqualThePlainPassAcrossTheRingsEnds) {
    for (SimdPath path : lanePaths()) {
        SCOPED_TRACE(simdPathName(path));
        auto lanes = std::make_unique<Reverb>();
        auto plain = std::make_unique<Reverb>();
        lanes->setSimdPath(path);
        plain->setSimdPath(SimdPath::kPlain);
        const ReverbSettings s{48000.0f, 0.6f, 2.0f, 0.5f};
        unsigned seed = 100;
        auto both = [&](int n) {
            std::vector<float> l = noise(n, 0.5f, seed++), r = noise(n, 0.5f, seed++);
            std::vector<float> pl = l, pr = r;
            lanes->processSegment(l.data(), r.data(), 1, n, s);
            plain->processSegment(pl.data(), pr.data(), 1, n, s);
            ASSERT_EQ(std::memcmp(l.data(), pl.data(), n * sizeof(float)), 0) << n;
            ASSERT_EQ(std::memcmp(r.data(), pr.data(), n * sizeof(float)), 0) << n;
            ASSERT_EQ(lanes->position(), plain->position());
        };
        for (int end : {4096, 2048})
            for (int shortBy = 1; shortBy <= 40; shortBy += 3) {
                const int target = end - shortBy;
                both((target - lanes->position() + 4095) % 4096 + 1); // lands on target
                for (int n : {1, 7, 16, 9, 1, 33})
                    both(n);
            }
    }
}

// The idle count follows the output test frame by frame: a short tail from one channel,
// dying away in calls of 13 frames, must reach quiet on the same call in every pass. The
// two lengths end the tails in the vector part of a call and in its last frames.
TEST(Reverb, LanesCountQuietFramesLikeThePlainPass) {
    for (SimdPath path : lanePaths())
        for (float length : {0.05f, 0.1f})
            for (int loudChannel : {0, 1}) {
                SCOPED_TRACE(simdPathName(path));
                const ReverbSettings s{48000.0f, 1.0f, length, 0.5f};
                auto lanes = std::make_unique<Reverb>();
                auto plain = std::make_unique<Reverb>();
                lanes->setSimdPath(path);
                plain->setSimdPath(SimdPath::kPlain);
                std::vector<float> input[2] = {std::vector<float>(13), std::vector<float>(13)};
                input[loudChannel][0] = 0.5f;
                bool quiet = false;
                for (int call = 0; call < 2000 && !quiet; ++call) {
                    std::vector<float> l = input[0], r = input[1], pl = input[0], pr = input[1];
                    lanes->processSegment(l.data(), r.data(), 1, 13, s);
                    plain->processSegment(pl.data(), pr.data(), 1, 13, s);
                    ASSERT_EQ(lanes->idleFrames(), plain->idleFrames()) << call;
                    quiet = plain->idleFrames() > 130;
                    input[loudChannel][0] = 0.0f;
                }
                EXPECT_TRUE(quiet);
            }
}

} // namespace
} // namespace tinelo
