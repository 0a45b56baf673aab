// The constant tables the voices read: the transfer curve, the key map and the tones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instrument/KeyMap.h"
#include "instrument/SampleBlocks.h"
#include "instrument/ToneInterpolation.h"
#include "instrument/TransferCurve.h"
#include "tools/tonegen/ToneSynth.h"

namespace tinelo {
namespace {

TEST(TransferCurve, ReferencePoints) {
    EXPECT_NEAR(kTransferCurve[0], 0.678866f, 1e-6f);
    EXPECT_EQ(kTransferCurve[512], 0.0f);
    EXPECT_NEAR(kTransferCurve[1024], 0.727922f, 1e-6f);
    int lowest = 0, highest = 0;
    for (int j = 0; j < kTransferCurveSize; ++j) {
        if (kTransferCurve[j] < kTransferCurve[lowest])
            lowest = j;
        if (kTransferCurve[j] > kTransferCurve[highest])
            highest = j;
    }
    EXPECT_EQ(lowest, 428);
    EXPECT_NEAR(kTransferCurve[lowest], -0.1501f, 5e-5f);
    EXPECT_EQ(highest, 970);
    EXPECT_NEAR(kTransferCurve[highest], 0.7455f, 5e-5f);
}

TEST(TransferCurve, LookupClampsAndInterpolates) {
    EXPECT_EQ(transferCurveAt(1.0f), kTransferCurve[1024]);
    EXPECT_EQ(transferCurveAt(7.0f), kTransferCurve[1024]);
    EXPECT_EQ(transferCurveAt(-1.0f), kTransferCurve[0]);
    EXPECT_EQ(transferCurveAt(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(transferCurveAt(1.0f / 1024.0f), 0.5f * kTransferCurve[513]);
    // Just below 1 the index rounds to 1024; the read past it must stay in the table.
    EXPECT_EQ(transferCurveAt(std::nextafter(1.0f, 0.0f)), kTransferCurve[1024]);
    EXPECT_EQ(transferCurveAt(std::numeric_limits<float>::quiet_NaN()), kTransferCurve[0]);
}

TEST(KeyMap, BlocksAndTransposition) {
    struct Case {
        int note, block, key;
    } cases[] = {{0, 0, 12},  {46, 0, 58}, {47, 1, 47}, {57, 1, 57}, {65, 1, 65},  {66, 2, 54},
                 {77, 2, 65}, {78, 3, 54}, {89, 3, 65}, {90, 4, 54}, {105, 4, 69}, {127, 4, 91}};
    for (const Case& c : cases) {
        KeyMapping m = mapKey(c.note);
        EXPECT_EQ(m.block, c.block) << "note " << c.note;
        EXPECT_EQ(m.key, c.key) << "note " << c.note;
    }
}

TEST(ToneInterpolation, PassesThroughTheFirstTwoPoints) {
    EXPECT_FLOAT_EQ(interpolateTone(0.0f, 0.3f, -0.2f, 0.9f, 0.4f), 0.3f);
    EXPECT_FLOAT_EQ(interpolateTone(1.0f, 0.3f, -0.2f, 0.9f, 0.4f), -0.2f);
    // A cubic is reproduced exactly: s(x) = x^3 at 0..3, read at 0.5.
    EXPECT_FLOAT_EQ(interpolateTone(0.5f, 0.0f, 1.0f, 8.0f, 27.0f), 0.125f);
}

TEST(SampleBlocks, ToneFacts) {
    for (int b = 0; b < kSampleBlockCount; ++b) {
        const float* s = sampleBlock(b);
        float peak = 0.0f;
        for (int n = 0; n < kSampleBlockLength; ++n) {
            ASSERT_LE(std::fabs(s[n]), 1.0f) << "block " << b << " index " << n;
            peak = std::max(peak, std::fabs(s[n]));
        }
        EXPECT_GT(peak, 0.05f) << "block " << b;
        EXPECT_EQ(s[kSampleBlockLength - 1], 0.0f);
        EXPECT_EQ(s[kSampleBlockLength - 2], 0.0f);
        // Interpolating across the loop end reads the loop start (block 0 by the patch).
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(s[kLoopEnd + j], s[kLoopStart + j]) << "block " << b;
    }
    EXPECT_EQ(sampleBlock(0), sampleBlock(0));
}

// The loop holds exactly 10 x 2^b periods: the tone's strongest partial in the loop is
// its fundamental, and it is far from a pure sine.
TEST(SampleBlocks, LoopIsAPitchedRichTone) {
    for (int b = 0; b < kSampleBlockCount; ++b) {
        const float* s = sampleBlock(b) + kLoopStart;
        auto power = [&](int cycles) {
            double re = 0, im = 0;
            for (int n = 0; n < kLoopLength; ++n) {
                double phase = 2.0 * M_PI * double((long(cycles) * n) % kLoopLength) / kLoopLength;
                re += s[n] * std::cos(phase);
                im += s[n] * std::sin(phase);
            }
            return re * re + im * im;
        };
        double total = 0;
        for (int n = 0; n < kLoopLength; ++n)
            total += double(s[n]) * s[n];
        total *= kLoopLength / 2.0;
        const int fundamental = 10 << b;
        const double f0 = power(fundamental);
        EXPECT_GT(f0, power(fundamental - 1) * 1e6) << "block " << b;
        EXPECT_LT(f0, 0.97 * total) << "block " << b << " is nearly a sine";
    }
}

TEST(ToneGenerator, EveryToneKeepsItsPromises) {
    for (int b = 0; b < kSampleBlockCount; ++b)
        EXPECT_EQ(tonegen::checkTone(tonegen::synthesiseTone(b)), nullptr);
}

} // namespace
} // namespace tinelo
