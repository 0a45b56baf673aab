// The voices: note-on formulas, stealing, sustain, all-notes-off and the voice pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "instrument/LaneKernels.h"
#include "instrument/SampleBlocks.h"
#include "instrument/VoiceEngine.h"
#include "instrument/VoicePass.h"

namespace tinelo {
namespace {

constexpr float kDefaultDriveCurve = 0.6324555f;
constexpr float kDefaultVelCurve = 0.3162278f;

VoiceSettings defaults(float rate = 44100.0f) {
    return {rate, 6.0f, 0.1f, 1.0f, kDefaultDriveCurve, kDefaultVelCurve};
}

class Voices : public ::testing::Test {
protected:
    void SetUp() override {
        engine.prepare(44100.0f);
        engine.reset();
    }
    void noteOn(int note, int velocity = 127) { engine.handleMidi(0x90, note, velocity, settings); }
    void noteOff(int note) { engine.handleMidi(0x80, note, 64, settings); }
    void controller(int number, int value) { engine.handleMidi(0xB0, number, value, settings); }
    int voiceOf(int note) const {
        for (int i = 0; i < VoiceEngine::kVoiceCount; ++i)
            if (engine.voice(i).state != kVoiceFree && engine.voice(i).note == note)
                return i;
        return -1;
    }

    VoiceEngine engine;
    VoiceSettings settings = defaults();
};

TEST_F(Voices, ReferenceValuesAt44100) {
    EXPECT_FLOAT_EQ(engine.leak(), 0.99f);
    noteOn(57);
    const Voice& v = engine.voice(0);
    EXPECT_NEAR(v.level, 0.0828013f, 1e-7f);
    EXPECT_EQ(v.volume, 1.0f);
    EXPECT_NEAR(v.decay, 0.9999739f, 1e-7f);
    EXPECT_EQ(v.increment, 1.0f);
    EXPECT_EQ(v.position, 0.0f);
    EXPECT_EQ(v.samples, sampleBlock(1));
    EXPECT_NEAR(decayCoefficient(44100.0f, 0.1f), 0.9984348f, 1e-7f);

    noteOn(105); // block 4, k' = 69
    EXPECT_NEAR(engine.voice(1).level, 0.1515153f, 1e-7f);
    EXPECT_EQ(engine.voice(1).samples, sampleBlock(4));

    noteOn(58);
    EXPECT_NEAR(engine.voice(2).increment, 1.0594631f, 1e-7f);

    noteOn(57, 100);
    EXPECT_NEAR(engine.voice(3).level / engine.voice(0).level, 0.6822037f, 2e-7f);
    EXPECT_NEAR(engine.voice(3).volume, 0.9088213f, 1e-7f);
}

TEST_F(Voices, RateDependentValuesAt88200) {
    engine.prepare(88200.0f);
    settings = defaults(88200.0f);
    EXPECT_NEAR(engine.leak(), 0.9949874f, 1e-7f);
    EXPECT_EQ(engine.rateScale(), 0.5f);
    noteOn(58);
    EXPECT_NEAR(engine.voice(0).increment, 1.0594631f / 2, 1e-7f);
}

TEST_F(Voices, SecondNoteOnStartsAnotherVoiceAndOneNoteOffReleasesBoth) {
    noteOn(60);
    noteOn(60);
    EXPECT_EQ(engine.activeVoiceCount(), 2);
    const float held = engine.voice(0).decay;
    engine.handleMidi(0x93, 60, 0, settings); // velocity 0, another channel
    const float release = decayCoefficient(44100.0f, 0.1f);
    EXPECT_EQ(engine.voice(0).decay, release);
    EXPECT_EQ(engine.voice(1).decay, release);
    EXPECT_NE(held, release);
    EXPECT_EQ(engine.voice(0).state, kVoicePlaying);
    EXPECT_EQ(engine.ageCounter(), 0); // nothing else sounds
}

TEST_F(Voices, StealingKeepsVoiceZeroAndTakesTheOldest) {
    for (int n = 0; n < 64; ++n)
        noteOn(30 + n); // voice i plays note 30 + i, age i
    ASSERT_EQ(engine.activeVoiceCount(), 64);

    noteOn(40); // voice 10 plays it: the oldest voice of that note goes
    EXPECT_EQ(engine.voice(10).note, 40);
    EXPECT_EQ(engine.voice(10).age, 64);

    noteOn(120); // nobody plays it: the oldest of voices 1..63
    EXPECT_EQ(engine.voice(1).note, 120);
    noteOn(121);
    EXPECT_EQ(engine.voice(2).note, 121);

    noteOn(30); // only voice 0 plays 30, and voice 0 is never stolen
    EXPECT_EQ(engine.voice(0).note, 30);
    EXPECT_EQ(engine.voice(0).age, 0);
    EXPECT_EQ(engine.voice(3).note, 30);
}

TEST_F(Voices, SustainPedalHoldsAndReleases) {
    noteOn(60);
    const float decay = engine.voice(0).decay;
    controller(64, 1); // any nonzero value presses the pedal
    EXPECT_EQ(engine.sustain(), 1);
    noteOff(60);
    EXPECT_EQ(engine.voice(0).state, kVoiceHeld);
    EXPECT_EQ(engine.voice(0).decay, decay);

    controller(64, 0);
    EXPECT_EQ(engine.sustain(), 0);
    EXPECT_EQ(engine.voice(0).state, kVoiceHeld);
    EXPECT_EQ(engine.voice(0).decay, decayCoefficient(44100.0f, 0.1f));
}

TEST_F(Voices, AllNotesOffReleasesEveryVoiceButLeavesThePedal) {
    noteOn(60);
    noteOn(64);
    controller(64, 127);
    settings.release = 2.0f;
    controller(123, 0);
    const float release = decayCoefficient(44100.0f, 2.0f);
    EXPECT_EQ(engine.voice(0).decay, release);
    EXPECT_EQ(engine.voice(1).decay, release);
    EXPECT_EQ(engine.voice(0).state, kVoicePlaying);
    EXPECT_EQ(engine.sustain(), 1);
    noteOff(64);
    EXPECT_EQ(engine.voice(1).state, kVoiceHeld);
    EXPECT_EQ(engine.voice(1).decay, release);
}

TEST_F(Voices, OtherMessagesChangeNothing) {
    noteOn(60);
    const Voice before = engine.voice(0);
    for (int status : {0xE0, 0xC0, 0xD0, 0xA0, 0xF0})
        engine.handleMidi(status, 60, 100, settings);
    controller(1, 127);
    controller(7, 0);
    const Voice& after = engine.voice(0);
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(after.decay, before.decay);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
    EXPECT_EQ(engine.sustain(), 0);
}

TEST_F(Voices, DataBytesAreSevenBit) {
    engine.handleMidi(0x90, 0xC5, 0xFF, settings); // note 69, velocity 127
    EXPECT_EQ(engine.voice(0).note, 69);
    EXPECT_EQ(engine.voice(0).volume, 1.0f);
    engine.handleMidi(0x90, 0x80, 0x80, settings); // note 0 with velocity 0: a note-off
    EXPECT_EQ(engine.activeVoiceCount(), 1);
}

TEST_F(Voices, PassLoopsTheToneAndFreesDeadVoices) {
    noteOn(57); // increment exactly 1
    std::vector<float> left(kLoopEnd), right(kLoopEnd);
    engine.render(left.data(), right.data(), 1, kLoopEnd);
    EXPECT_EQ(engine.voice(0).position, float(kLoopStart));
    EXPECT_EQ(left, right);
    float peak = 0;
    for (float v : left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f);

    settings.decay = 0.01f;
    noteOn(60);
    std::vector<float> more(4410);
    std::vector<float> moreRight(4410);
    engine.render(more.data(), moreRight.data(), 1, 4410);
    EXPECT_EQ(engine.voice(1).state, kVoiceFree);
    EXPECT_EQ(engine.voice(0).state, kVoicePlaying);
}

TEST_F(Voices, StrideInterleavesTheChannels) {
    noteOn(72);
    VoiceEngine planar = engine;
    std::vector<float> interleaved(2 * 300), left(300), right(300);
    engine.render(interleaved.data(), interleaved.data() + 1, 2, 300);
    planar.render(left.data(), right.data(), 1, 300);
    for (int k = 0; k < 300; ++k) {
        EXPECT_EQ(interleaved[2 * k], left[k]);
        EXPECT_EQ(interleaved[2 * k + 1], right[k]);
    }
}

// Very low sample rates step further than a loop per frame; the position must stay in
// the table (the sanitizer build catches any read outside it) and the output finite.
TEST_F(Voices, LowSampleRatesStayInsideTheTable) {
    for (float rate : {50.0f, 1.0f, 1e-3f, 0.0f, -44100.0f}) {
        auto voices = std::make_unique<VoiceEngine>();
        voices->prepare(rate);
        voices->reset();
        VoiceSettings s = defaults(rate);
        for (int note : {0, 60, 127})
            voices->handleMidi(0x90, note, 127, s);
        std::vector<float> left(64), right(64);
        voices->render(left.data(), right.data(), 1, 64);
        for (int i = 0; i < 3; ++i) {
            const float p = voices->voice(i).position;
            if (voices->voice(i).state == kVoiceFree)
                continue;
            EXPECT_GE(p, 0.0f) << "rate " << rate;
            EXPECT_LT(p, float(kLoopEnd)) << "rate " << rate;
        }
    }
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each vector path of the voice pass that this processor runs.
class VoiceLanes : public ::testing::TestWithParam<SimdPath> {
protected:
    void SetUp() override {
        if (runnableSimdPath(GetParam()) != GetParam())
            GTEST_SKIP() << simdPathName(GetParam()) << ": not on this processor";
    }
    void render(Voice* const* voices, int count, float leak, float* left, float* right, int stride,
                int frames) const {
        laneKernels(GetParam())->renderVoices(voices, count, leak, left, right, stride, frames);
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, VoiceLanes,
                         ::testing::Values(SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512),
                         [](const auto& info) { return std::string(simdPathName(info.param)); });

// A lane pass must give exactly the plain pass's bits: outputs and voice state, for any
// mix of keys, rates, drives (integrators past the curve's ends), loop wraps and voices
// dying within a segment, with partial groups and interleaved channels.
TEST_P(VoiceLanes, IdenticalToThePlainPassBitForBit) {
    std::mt19937 rng(12345);
    for (float rate : {44100.0f, 48000.0f, 22050.0f, 96000.0f, 50.0f}) {
        auto plain = std::make_unique<VoiceEngine>();
        plain->prepare(rate);
        plain->reset();
        const int notes = 20 + int(rng() % 45);
        for (int n = 0; n < notes; ++n) {
            VoiceSettings s{rate,
                            0.002f + float(rng() % 1000) * 0.01f,
                            0.1f,
                            0.25f + float(rng() % 16),
                            float(rng() % 100) * 0.01f,
                            float(rng() % 100) * 0.01f};
            plain->noteOn(int(rng() % 128), 1 + int(rng() % 127), s);
        }
        plain->setSimdPath(SimdPath::kPlain);
        auto lanes = std::make_unique<VoiceEngine>(*plain);
        lanes->setSimdPath(GetParam());
        for (int frames : {1, 7, 64, 300, 2048, 5000}) {
            const int stride = frames == 300 ? 2 : 1;
            // Stride 2 interleaves the channels in one buffer; stride 1 uses two halves.
            const size_t half = size_t(frames) * stride;
            std::vector<float> a(2 * half), b;
            for (float& v : a)
                v = float(rng() % 1000) * 1e-3f;
            b = a;
            const size_t second = stride == 2 ? 1 : half;
            plain->render(a.data(), a.data() + second, stride, frames);
            lanes->render(b.data(), b.data() + second, stride, frames);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
                << "rate " << rate << " frames " << frames;
            for (int i = 0; i < VoiceEngine::kVoiceCount; ++i) {
                const Voice& p = plain->voice(i);
                const Voice& q = lanes->voice(i);
                ASSERT_EQ(p.state, q.state) << "voice " << i;
                if (p.state == kVoiceFree)
                    continue;
                ASSERT_TRUE(sameBits(p.level, q.level) && sameBits(p.position, q.position) &&
                            sameBits(p.integrator, q.integrator))
                    << "voice " << i << " rate " << rate << " frames " << frames;
            }
        }
        if (rate >= 22050.0f) {
            EXPECT_GT(plain->activeVoiceCount(), 0) << "rate " << rate;
        }
    }
}

// Voice states the engine rarely reaches: integrators landing exactly on the curve's
// ends, beyond them, infinite or NaN, and positions just either side of where a run
// could reach the loop end. The lanes must still match the plain pass bit for bit.
TEST_P(VoiceLanes, IdenticalAtTheCurveEndsAndNearTheLoopEnd) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float integrators[] = {1.0f, -1.0f, 0.999999f, -0.999999f, 3.0f, -3.0f, inf, -inf, nan};
    std::vector<Voice> voices;
    for (float integrator : integrators) {
        // With a leak of 1 and no level, the integrator keeps its value, so every frame
        // reads the curve at it.
        voices.push_back(
            {kVoicePlaying, 60, 0, sampleBlock(1), 0.0f, 1.0f, 100.0f, 1.0f, integrator, 1.0f});
    }
    for (float increment : {0.37f, 1.0f, 1.4f}) {
        for (float margin : {-2.0f, -0.01f, 0.0f, 0.01f, 0.3f, 2.0f}) {
            const float position = float(kLoopEnd) - 32.0f * increment + margin;
            voices.push_back({kVoicePlaying, 60, 0, sampleBlock(2), 0.01f, 0.9999f, position,
                              increment, 0.0f, 0.5f});
        }
    }
    std::vector<Voice> lanes = voices;
    std::vector<Voice*> curveEnds;
    for (size_t i = 0; i < std::size(integrators); ++i)
        curveEnds.push_back(&lanes[i]);
    std::vector<float> a(2 * 100, 0.25f), b = a;
    for (Voice& v : voices)
        renderVoicePlain(v, 1.0f, a.data(), a.data() + 100, 1, 100);
    render(curveEnds.data(), int(curveEnds.size()), 1.0f, b.data(), b.data() + 100, 1, 100);
    // One call each, so that no voice further from the loop end hides a near one.
    for (size_t i = std::size(integrators); i < lanes.size(); ++i) {
        Voice* near = &lanes[i];
        render(&near, 1, 1.0f, b.data(), b.data() + 100, 1, 100);
    }
    ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    for (size_t i = 0; i < voices.size(); ++i) {
        ASSERT_EQ(voices[i].state, lanes[i].state) << "voice " << i;
        if (voices[i].state == kVoiceFree)
            continue;
        EXPECT_TRUE(sameBits(voices[i].position, lanes[i].position) &&
                    sameBits(voices[i].integrator, lanes[i].integrator))
            << "voice " << i;
    }
}

} // namespace
} // namespace tinelo
