// Construction, configuration and activation of an instrument.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "TestEngine.h"
#include "plugin/PluginInterface.h"

using namespace tinelo;

namespace {

// Releases through releasePlugin, pairing the plugin with createPlugin.
struct ReleaseDeleter {
    void operator()(PluginInterface* p) const { releasePlugin(p); }
};
using PluginPtr = std::unique_ptr<PluginInterface, ReleaseDeleter>;

// The defaults a host sees before it configures anything.
TEST(Lifecycle, FreshInstrumentAnswers) {
    PluginPtr plugin(createPlugin());
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->isActive());
    EXPECT_EQ(plugin->getSampleRate(), 44100.0f);
    EXPECT_EQ(plugin->getBlockSize(), 512);
    EXPECT_EQ(plugin->getTempo(), 120.0);
    EXPECT_FALSE(plugin->isPlaying());
    EXPECT_EQ(plugin->getHostContext(), nullptr);
    EXPECT_STREQ(plugin->getName(), "Quarve Tinelo");
    EXPECT_EQ(plugin->getNumInputs(), 0);
    EXPECT_EQ(plugin->getNumOutputs(), 2);
    EXPECT_EQ(plugin->getInterfaceVersion(), 1);
    EXPECT_TRUE(plugin->hasMethods());
    // Even with hasMethods true, a name that no method answers looks up to nullptr.
    EXPECT_EQ(plugin->getMethod("registerSquirrel", "v"), nullptr);
    EXPECT_EQ(plugin->getParameterExtra(), 0.0f);
    EXPECT_EQ(plugin->getNumSideChainInputs(), 0);
    EXPECT_EQ(plugin->getSideChainSpeakerMask(), SPEAKER_MASK_MONO);

    // The 99 sentinels prove that getChannelConfig writes every out-parameter.
    SpeakerMask in = 99, out = 99;
    std::int32_t buses = 99;
    plugin->getChannelConfig(&in, &out, &buses);
    EXPECT_EQ(in, 0u);
    EXPECT_EQ(out, 3u);
    EXPECT_EQ(buses, 1);
    plugin->getChannelConfig(nullptr, nullptr, nullptr); // each pointer may be NULL
}

// Only the exact configuration 0/3/1 is reported as supported. setChannelConfig accepts any
// request but leaves the configuration unchanged, as the loop checks after each call.
TEST(Lifecycle, OnlyTheOwnChannelConfigIsSupported) {
    PluginPtr plugin(createPlugin());
    struct Case {
        SpeakerMask in, out;
        std::int32_t buses;
        bool supported;
    } cases[] = {{0, 3, 1, true}, {0, 4, 1, false}, {0, 3, 2, false}, {4, 3, 1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(plugin->isChannelConfigSupported(c.in, c.out, c.buses), c.supported);
        plugin->setChannelConfig(c.in, c.out, c.buses);
        SpeakerMask in, out;
        std::int32_t buses;
        plugin->getChannelConfig(&in, &out, &buses);
        EXPECT_EQ(in, 0u);
        EXPECT_EQ(out, 3u);
        EXPECT_EQ(buses, 1);
    }
}

// Each test gets a fresh TestPlugin whose counters (resumes, resets, rateAtResume, steps) start
// from zero.
class ActivationTest : public ::testing::Test {
protected:
    std::unique_ptr<TestPlugin> plugin = std::make_unique<TestPlugin>();
};

// A resume while already active must not restart or reset the engine a second time.
TEST_F(ActivationTest, ResumeTwiceResetsOnce) {
    EXPECT_TRUE(plugin->resume());
    EXPECT_TRUE(plugin->resume());
    EXPECT_TRUE(plugin->isActive());
    EXPECT_EQ(plugin->resumes, 1);
    EXPECT_EQ(plugin->resets, 1);
    plugin->suspend();
    EXPECT_FALSE(plugin->isActive());
    plugin->suspend(); // inactive: nothing happens
    EXPECT_EQ(plugin->resets, 1);
}

// An accepted rate change while active runs a full suspend and resume. The engine therefore sees
// 48000 at its second resume, and the queued note-on is discarded with the restart.
TEST_F(ActivationTest, RateChangeWhileActiveRestartsTheEngine) {
    plugin->resume();
    const MidiEvent e = noteOn(0, 60);
    plugin->queueMidi(&e, 1);

    plugin->setSampleRate(48000.0f);
    EXPECT_TRUE(plugin->isActive());
    EXPECT_EQ(plugin->resumes, 2);
    EXPECT_EQ(plugin->resets, 2);
    EXPECT_EQ(plugin->rateAtResume, 48000.0f);

    // The restart emptied the queue: the next block applies no event.
    float left[8], right[8];
    float* outs[] = {left, right};
    // The loop treats a step with frames -1 as an applied MIDI event, so none may appear.
    plugin->process(-1, nullptr, outs, 1, 8);
    for (const auto& step : plugin->steps)
        EXPECT_NE(step.frames, -1);

    plugin->setSampleRate(48000.0f); // the same rate: nothing at all
    EXPECT_EQ(plugin->resumes, 2);
}

// While inactive, the new rate is only stored and reaches the engine at the next resume.
TEST_F(ActivationTest, RateChangeWhileInactiveOnlyStores) {
    plugin->setSampleRate(96000.0f);
    EXPECT_EQ(plugin->getSampleRate(), 96000.0f);
    EXPECT_EQ(plugin->resumes, 0);
    plugin->resume();
    EXPECT_EQ(plugin->rateAtResume, 96000.0f);
}

// Zero, negative, NaN and both infinities are all refused. The rate stays 44100, and no restart
// happens (resumes stays 1).
TEST_F(ActivationTest, UnusableRatesChangeNothing) {
    plugin->resume();
    const float rates[] = {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    for (float rate : rates) {
        plugin->setSampleRate(rate);
        EXPECT_EQ(plugin->getSampleRate(), 44100.0f) << rate;
    }
    EXPECT_EQ(plugin->resumes, 1);
}

// A new block size while active resets the engine once; setting the same size again does nothing.
TEST_F(ActivationTest, BlockSizeChangeWhileActiveCutsNotes) {
    plugin->resume();
    plugin->setBlockSize(256);
    EXPECT_EQ(plugin->getBlockSize(), 256);
    EXPECT_EQ(plugin->resets, 2);
    plugin->setBlockSize(256);
    EXPECT_EQ(plugin->resets, 2);
}

// A NaN tempo is ignored, so the last valid tempo of 90 remains.
TEST_F(ActivationTest, TempoIgnoresNaN) {
    plugin->setTempo(90.0);
    plugin->setTempo(std::nan(""));
    EXPECT_EQ(plugin->getTempo(), 90.0);
    plugin->setPlaying(true);
    EXPECT_TRUE(plugin->isPlaying());
}

} // namespace
