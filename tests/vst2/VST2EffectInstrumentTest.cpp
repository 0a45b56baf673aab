// The effect over an instrument that is not a synthesizer: channel counts from
// the channel search, a mono host input served by the stereo input, and the
// latency reports.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/vst2/VST2WrapperEffect.h"
#include "instrument/ClassicEP.h"
#include "plugin/AudioPluginFinal.h"
#include "tests/support/FakeVstHost.h"

using namespace tinelo;

namespace {

// Stereo in, stereo out, one bus: the only configuration it accepts. It records
// what the effect hands it instead of rendering.
class StereoEffect : public AudioPluginFinal<ClassicEP> {
public:
    bool isSynth() override { return false; }
    std::int32_t getNumInputs() override { return 2; }
    std::int32_t getLatency() override { return latency; }
    bool isChannelConfigSupported(SpeakerMask in, SpeakerMask out, std::int32_t buses) override {
        return in == SPEAKER_MASK_STEREO && out == SPEAKER_MASK_STEREO && buses == 1;
    }
    void setChannelConfig(SpeakerMask in, SpeakerMask out, std::int32_t buses) override {
        configured = {static_cast<std::int32_t>(in), static_cast<std::int32_t>(out), buses};
    }
    void getChannelConfig(SpeakerMask* in, SpeakerMask* out, std::int32_t* buses) override {
        if (in)
            *in = SPEAKER_MASK_STEREO;
        if (out)
            *out = SPEAKER_MASK_STEREO;
        if (buses)
            *buses = 1;
    }
    void process(std::int64_t, float** inputs, float**, std::int32_t, std::int32_t) override {
        seenInputs = {inputs[0], inputs[1]};
    }

    std::int32_t latency = 0;
    std::vector<std::int32_t> configured;
    std::vector<float*> seenInputs;
};

class VST2EffectInstrument : public ::testing::Test {
protected:
    void SetUp() override {
        instrument = new StereoEffect;
        effect = (new VST2WrapperEffect(FakeVstHost::audioMaster, instrument))->getAeffect();
    }
    void TearDown() override { dispatch(effect, effClose); }

    FakeVstHost host;
    StereoEffect* instrument = nullptr; // owned by the effect
    AEffect* effect = nullptr;
};

} // namespace

TEST_F(VST2EffectInstrument, ChannelSearchGivesTheLargestAcceptedCounts) {
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategSynth); // whatever the instrument

    VstPinProperties pin{};
    ASSERT_EQ(dispatch(effect, effGetInputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "In 2/3");
    EXPECT_EQ(dispatch(effect, effGetInputProperties, 2, 0, &pin), 0);
}

TEST_F(VST2EffectInstrument, MonoHostInputFeedsEveryInstrumentInput) {
    VstSpeakerArrangement mono{}, stereo{};
    mono.type = kSpeakerArrMono;
    mono.numChannels = 1;
    stereo.type = kSpeakerArrStereo;
    stereo.numChannels = 2;
    ASSERT_EQ(
        dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mono), &stereo),
        1);
    EXPECT_EQ(instrument->configured,
              (std::vector<std::int32_t>{SPEAKER_MASK_STEREO, SPEAKER_MASK_STEREO, 1}));

    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    ASSERT_EQ(dispatch(effect, effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out),
              1);
    EXPECT_EQ(in->numChannels, 1); // the host's own record

    std::vector<float> left(32, 0.25f), right(32, 0.5f), outL(32), outR(32);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    effect->processReplacing(effect, inputs, outputs, 32);
    EXPECT_EQ(instrument->seenInputs, (std::vector<float*>{left.data(), left.data()}));

    // Back to stereo: each host input goes to its own instrument input.
    ASSERT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&stereo),
                       &stereo),
              1);
    effect->processReplacing(effect, inputs, outputs, 32);
    EXPECT_EQ(instrument->seenInputs, (std::vector<float*>{left.data(), right.data()}));

    VstSpeakerArrangement empty{};
    empty.type = kSpeakerArrEmpty;
    EXPECT_EQ(
        dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mono), &empty),
        0);
}

TEST_F(VST2EffectInstrument, LatencyIsReportedOnlyWhenItChanges) {
    struct Step {
        std::int32_t latency;
        VstInt32 initialDelay;
        int ioChanges;
    };
    const Step steps[] = {
        {0, 0, 0},                // unchanged from the start
        {64, 64, 1},              // a change is reported once
        {64, 64, 1}, {-5, 64, 1}, // a negative latency is not a latency
        {0, 0, 2},
    };
    for (const Step& s : steps) {
        instrument->latency = s.latency;
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        EXPECT_EQ(effect->initialDelay, s.initialDelay) << s.latency;
        EXPECT_EQ(host.count(audioMasterIOChanged), s.ioChanges) << s.latency;
    }
    instrument->latency = 32;
    EXPECT_EQ(dispatch(effect, effGetTailSize), 32); // latency plus the instrument's tail of 0
    std::vector<float> l(16), r(16);
    float* outputs[2] = {l.data(), r.data()};
    effect->processReplacing(effect, nullptr, outputs, 16); // the block reports it too
    EXPECT_EQ(effect->initialDelay, 32);
    EXPECT_EQ(host.count(audioMasterIOChanged), 3);
}
