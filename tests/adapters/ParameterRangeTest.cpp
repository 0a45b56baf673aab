// Normalised values no host should send, through every entry a value comes in by (a
// stored state, VST 2 setParameter, VST 3 setParamNormalized, Audio Unit SetParameter):
// while a note plays, the output stays finite with each of them and after the
// parameter returns to its default.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "tests/support/AUHost.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/Vst3HostStubs.h"

using namespace tinelo;

namespace {

// 256 frames per block; every entry announces this size to its instrument before rendering, and
// each render asks for exactly this many.
constexpr int kBlock = 256;
// 12 blocks of 256 frames is 3,072 frames, 64 ms at 48 kHz, rendered after each value.
constexpr int kBlocksPerValue = 12; // long enough for an unstable recursion to overflow
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each value lies outside 0 to 1. The set covers both infinities, huge magnitudes, a value just
// below zero, the smallest float above 1, and NaN.
const float kHostileValues[] = {-kInf,
                                -1e30f,
                                -1.0f,
                                -1e-7f,
                                std::nextafter(1.0f, 2.0f),
                                2.0f,
                                1e30f,
                                kInf,
                                std::numeric_limits<float>::quiet_NaN()};

// One way into the instrument: sets a parameter as that host would and renders blocks.
class Entry {
public:
    virtual ~Entry() = default;
    // Gives the instrument beneath the adapter. The test queues notes and reads parameters back
    // through it, whichever entry set the value.
    virtual PluginInterface& instrument() = 0;
    virtual void set(std::int32_t index, float value) = 0;
    virtual void render(float* left, float* right, int frames) = 0;
};

// Loads a state that holds the one value.
class StateEntry : public Entry {
public:
    // The rate and block size are set before resume, so the first render already runs with them.
    StateEntry() : plugin(createPlugin()) {
        plugin->setSampleRate(48000.0f);
        plugin->setBlockSize(kBlock);
        plugin->resume();
    }
    ~StateEntry() override { plugin->release(); }
    PluginInterface& instrument() override { return *plugin; }
    void set(std::int32_t index, float value) override {
        // One parameter record keyed "#index", then the end word.
        char key[8] = {};
        std::snprintf(key, sizeof key, "#%d", index);
        // The 8 + 4 added to this word matches the 8-byte key and the 4-byte value that follow it.
        const std::uint32_t header = 0x81000000u + 8 + 4;
        // The 20 bytes are laid out as 4 header, 8 key, 4 value and 4 end word, all copied in
        // native byte order.
        std::uint8_t blob[20] = {};
        std::memcpy(blob, &header, 4);
        std::memcpy(blob + 4, key, 8);
        std::memcpy(blob + 12, &value, 4);
        const std::uint32_t end = 0x80000000u;
        std::memcpy(blob + 16, &end, 4);
        // The load's result is not checked. The finite-output and back-to-default checks decide
        // the outcome.
        plugin->setState(blob, sizeof blob);
    }
    void render(float* left, float* right, int frames) override {
        float* outputs[2] = {left, right};
        plugin->process(-1, nullptr, outputs, 1, frames);
    }

private:
    PluginInterface* plugin;
};

class Vst2Entry : public Entry {
public:
    // host is declared before effect, so it is constructed before createVst2Effect runs and still
    // exists when the destructor sends effClose.
    Vst2Entry() : effect(createVst2Effect(FakeVstHost::audioMaster)) {
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch(effect, effSetBlockSize, 0, kBlock);
        // A mains value of 1 switches processing on; without it processReplacing would render from
        // an inactive effect.
        dispatch(effect, effMainsChanged, 0, 1);
    }
    ~Vst2Entry() override { dispatch(effect, effClose); }
    PluginInterface& instrument() override {
        return *static_cast<VST2WrapperEffect*>(effect->object)->getPlugin();
    }
    void set(std::int32_t index, float value) override {
        effect->setParameter(effect, index, value);
    }
    void render(float* left, float* right, int frames) override {
        float* outputs[2] = {left, right};
        effect->processReplacing(effect, nullptr, outputs, frames);
    }

private:
    FakeVstHost host;
    AEffect* effect;
};

class Vst3Entry : public Entry {
public:
    // application is declared before effect, so it exists when initialize receives its address.
    Vst3Entry() : effect(new vst3::VST3WrapperEffect()) {
        effect->initialize(&application);
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32,
                                           kBlock, 48000.0};
        effect->setupProcessing(setup);
        effect->setActive(true);
    }
    // Teardown runs in reverse of setup: deactivate, terminate, then drop the reference.
    ~Vst3Entry() override {
        effect->setActive(false);
        effect->terminate();
        effect->release();
    }
    PluginInterface& instrument() override { return *effect->instrument(); }
    void set(std::int32_t index, float value) override {
        effect->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(index), value);
    }
    void render(float* left, float* right, int frames) override {
        vst3test::StereoBlock block(left, right, frames);
        effect->process(block.data);
    }

private:
    vst3test::HostApplication application{"Range Test Host"};
    vst3::VST3WrapperEffect* effect;
};

class AudioUnitEntry : public Entry {
public:
    AudioUnitEntry() {
        host.open();
        host.initialize();
    }
    PluginInterface& instrument() override { return *host.plugin(); }
    void set(std::int32_t index, float value) override { host.setParameter(index, value); }
    // A fresh pair of channel vectors is filled per call, and frames samples are copied out of
    // each.
    void render(float* left, float* right, int frames) override {
        std::vector<std::vector<float>> channels(2);
        host.render(0, frames, sampleTime, channels);
        // Advancing by frames makes each call continue the previous block's timeline instead of
        // restarting at zero.
        sampleTime += frames;
        std::memcpy(left, channels[0].data(), sizeof(float) * frames);
        std::memcpy(right, channels[1].data(), sizeof(float) * frames);
    }

private:
    AUHost host;
    double sampleTime = 0;
};

// Fails on the first NaN or infinity; with n of 0 the answer is true.
bool allFinite(const float* samples, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

// Every parameter through every hostile value and back to its default, a chord struck
// at each: the first non-finite block fails the run with where it happened.
void playEveryHostileValue(Entry& entry, const char* entryName) {
    PluginInterface& plugin = entry.instrument();
    float left[kBlock], right[kBlock];
    // For each parameter, the nine hostile values are followed by its default, ten values in all.
    // The last one is recognised by v + 1 == values.size().
    for (std::int32_t index = 0; index < plugin.getNumParameters(); ++index) {
        std::vector<float> values(std::begin(kHostileValues), std::end(kHostileValues));
        values.push_back(plugin.getParameterDefault(index));
        for (std::size_t v = 0; v < values.size(); ++v) {
            entry.set(index, values[v]);
            // Four keys at full velocity are struck anew for every value, so 40 notes per
            // parameter go straight into the instrument's queue.
            for (int key : {48, 60, 67, 76}) {
                MidiEvent note{};
                note.bytes[0] = 0x90;
                note.bytes[1] = static_cast<std::uint8_t>(key);
                note.bytes[2] = 127;
                plugin.queueMidi(&note, 1);
            }
            for (int b = 0; b < kBlocksPerValue; ++b) {
                entry.render(left, right, kBlock);
                if (!allFinite(left, kBlock) || !allFinite(right, kBlock)) {
                    ADD_FAILURE() << entryName << ": parameter " << plugin.getParameterName(index)
                                  << (v + 1 == values.size() ? " back at its default" : " set to ")
                                  << (v + 1 == values.size() ? std::string()
                                                             : std::to_string(values[v]))
                                  << ", block " << b << ": non-finite output";
                    // Returning stops the whole run, not just this parameter, so later parameters
                    // and the default check below are skipped.
                    return;
                }
            }
        }
        // Exact equality shows that the default, set last, replaced whatever the hostile values
        // left in the parameter.
        EXPECT_EQ(plugin.getParameter(index), plugin.getParameterDefault(index)) << entryName;
    }
}

// Each test builds a fresh entry, so no parameter starts out carrying another test's values.
TEST(ParameterRange, StoredState) {
    StateEntry entry;
    playEveryHostileValue(entry, "state");
}

TEST(ParameterRange, Vst2SetParameter) {
    Vst2Entry entry;
    playEveryHostileValue(entry, "VST 2");
}

TEST(ParameterRange, Vst3SetParamNormalized) {
    Vst3Entry entry;
    playEveryHostileValue(entry, "VST 3");
}

TEST(ParameterRange, AudioUnitSetParameter) {
    AudioUnitEntry entry;
    playEveryHostileValue(entry, "Audio Unit");
}

} // namespace
