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
  for (float& x : v) x = dist(rng);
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
  shortest.sampleRate = 48000.0f;  // a new rate alone recomputes the feedbacks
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
    parts->render(bL.data() + offset, bR.data() + offset, bL.data() + offset, bR.data() + offset, n,
                  1);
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
  EXPECT_EQ(blocks * 1024 - 1024, 17 * 1024);  // 17 blocks processed, the 18th skipped
  EXPECT_GT(reverb->idleFrames(), 1024 + Reverb::kIdleAfter);
  std::fill(left.begin(), left.end(), 0.0f);
  reverb->render(left.data(), right.data(), left.data(), right.data(), 1024, 1);
  for (float v : left) EXPECT_EQ(v, 0.0f);  // idle in place: buffers untouched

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
  full.amount = 1.0f;  // no dry signal
  reverb->update(full);
  reverb->clear();
  std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
  left[0] = 1.0f;
  reverb->processSegment(left.data(), right.data(), 1, 4096, full);
  auto firstAudible = [](const std::vector<float>& v) {
    for (size_t k = 0; k < v.size(); ++k)
      if (std::fabs(v[k]) > 1e-7f) return int(k);
    return -1;
  };
  EXPECT_EQ(firstAudible(left), 9);
  EXPECT_EQ(firstAudible(right), 2333 + 9);
}

}  // namespace
}  // namespace tinelo
