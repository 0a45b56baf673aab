// Every adapter under a host's threads: the user drags a control on the UI thread, one gesture
// after another, and the editor takes the dirty flag, while one of the host's threads makes the
// host's own calls (setting parameters, the dragged one among them, or loading the host's
// state). Every edit reaches the host, none of the host's own changes comes back to it, also
// inside the user's gesture: the adapters tell them apart by the thread
// (adapters/common/InsideHostCall.h), not by whether some host call is under way. Built and run
// under ThreadSanitizer by CI, which checks that the marks, the Audio Unit's set of open
// gestures (changed on the UI thread, read on the setting thread) and the dirty flags are not
// raced.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/AUHost.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/Vst3HostStubs.h"

using namespace tinelo;
using namespace vst3test;

namespace {

constexpr std::int32_t kParameters = 13;
constexpr std::int32_t kEdited = kParameters - 1;
constexpr int kEdits = 20000;
constexpr int kDragSteps = 100;

// What an adapter told its host about parameters, counted on whatever thread tells it.
struct Heard {
    std::array<std::atomic<int>, kParameters> changes{};
    // Gesture begins and ends.
    std::array<std::atomic<int>, kParameters> gestures{};
    // Reports of another kind, or of no parameter of the instrument.
    std::atomic<int> other{0};

    void change(std::int64_t index) { ++(known(index) ? changes[slot(index)] : other); }
    void gesture(std::int64_t index) { ++(known(index) ? gestures[slot(index)] : other); }
    void forget() {
        for (std::int32_t i = 0; i < kParameters; ++i)
            changes[slot(i)] = gestures[slot(i)] = 0;
        other = 0;
    }

private:
    static bool known(std::int64_t index) { return index >= 0 && index < kParameters; }
    static std::size_t slot(std::int64_t index) { return static_cast<std::size_t>(index); }
};

// One adapter as its host makes it: the host's own calls through that format's entries, and
// what the adapter has told the host.
class Host {
public:
    virtual ~Host() = default;
    virtual PluginInterface& instrument() = 0;
    virtual void setParameter(std::int32_t index, float value) = 0;
    virtual bool saveState(int slot) = 0;
    virtual void loadState(int slot) = 0;
    virtual void takeGuiDirty() = 0;
    // Read once the threads that tell it are done.
    virtual const Heard& heard() = 0;
    virtual void forgetHeard() = 0;
};

class Vst3Handler : public IComponentHandler {
public:
    VST3TEST_STACK_UNKNOWN(IComponentHandler)
    explicit Vst3Handler(Heard& heard) : heard(heard) {}
    tresult PLUGIN_API beginEdit(ParamID id) override {
        heard.gesture(id);
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue) override {
        heard.change(id);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        heard.gesture(id);
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

private:
    Heard& heard;
};

class Vst3Host : public Host {
public:
    Vst3Host() {
        effect->initialize(&application);
        effect->setComponentHandler(&handler);
    }
    ~Vst3Host() override {
        effect->terminate();
        effect->release();
    }
    PluginInterface& instrument() override { return *effect->instrument(); }
    void setParameter(std::int32_t index, float value) override {
        effect->setParamNormalized(static_cast<ParamID>(index), value);
    }
    bool saveState(int slot) override { return component->getState(&states[slot]) == kResultOk; }
    void loadState(int slot) override {
        states[slot].seek(0, IBStream::kIBSeekSet, nullptr);
        component->setState(&states[slot]);
    }
    void takeGuiDirty() override { effect->guiDirty.exchange(0); }
    const Heard& heard() override { return told; }
    void forgetHeard() override { told.forget(); }

private:
    HostApplication application{"Threading Host"};
    Heard told;
    Vst3Handler handler{told};
    vst3::VST3WrapperEffect* effect = new vst3::VST3WrapperEffect();
    IComponent* component = effect;
    Steinberg::MemoryStream states[2];
};

// The VST 2 host callback carries no context of its own.
Heard vst2Told;

VstIntPtr vst2Host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterAutomate: vst2Told.change(index); break;
    case audioMasterBeginEdit:
    case audioMasterEndEdit: vst2Told.gesture(index); break;
    default: break;
    }
    return 0;
}

class Vst2Host : public Host {
public:
    Vst2Host() : effect(createVst2Effect(vst2Host)) {}
    ~Vst2Host() override { dispatch(effect, effClose); }
    PluginInterface& instrument() override { return *wrapper().getPlugin(); }
    void setParameter(std::int32_t index, float value) override {
        effect->setParameter(effect, index, value);
    }
    bool saveState(int slot) override {
        void* chunk = nullptr;
        const auto size = static_cast<std::size_t>(dispatch(effect, effGetChunk, 0, 0, &chunk));
        states[slot].assign(static_cast<std::uint8_t*>(chunk),
                            static_cast<std::uint8_t*>(chunk) + size);
        return size > 0;
    }
    void loadState(int slot) override {
        dispatch(effect, effSetChunk, 0, static_cast<VstIntPtr>(states[slot].size()),
                 states[slot].data());
    }
    void takeGuiDirty() override {
        if (wrapper().isGuiDirty())
            wrapper().clearGuiDirty();
    }
    const Heard& heard() override { return vst2Told; }
    void forgetHeard() override { vst2Told.forget(); }

private:
    VST2WrapperEffect& wrapper() { return *static_cast<VST2WrapperEffect*>(effect->object); }

    AEffect* effect;
    std::vector<std::uint8_t> states[2];
};

class AudioUnitHost : public Host {
public:
    AudioUnitHost() { host.open(); }
    ~AudioUnitHost() override {
        for (CFPropertyListRef state : states)
            if (state)
                CFRelease(state);
    }
    PluginInterface& instrument() override { return *host.plugin(); }
    void setParameter(std::int32_t index, float value) override {
        host.setParameter(static_cast<AudioUnitParameterID>(index), value);
    }
    bool saveState(int slot) override {
        return host.get(kAudioUnitProperty_ClassInfo, states[slot]) == noErr;
    }
    void loadState(int slot) override { host.set(kAudioUnitProperty_ClassInfo, states[slot]); }
    void takeGuiDirty() override {
        if (host.wrapper()->isGuiDirty())
            host.wrapper()->clearGuiDirty();
    }
    const Heard& heard() override {
        told.forget();
        for (const AudioUnitEvent& event : host.events) {
            const AudioUnitParameterID id = event.mArgument.mParameterID;
            if (event.mEventType == kAudioUnitEvent_ParameterValueChange)
                told.change(id);
            else if (event.mEventType == kAudioUnitEvent_BeginParameterChangeGesture ||
                     event.mEventType == kAudioUnitEvent_EndParameterChangeGesture)
                told.gesture(id);
            else
                ++told.other;
        }
        return told;
    }
    void forgetHeard() override { host.events.clear(); }

private:
    AUHost host;
    CFPropertyListRef states[2] = {};
    Heard told;
};

enum class Format {
    Vst3,
    Vst2,
    AudioUnit
};
enum class HostCalls {
    SetParameters,
    LoadStates
};
struct Case {
    Format format;
    HostCalls calls;
};

std::unique_ptr<Host> makeHost(Format format) {
    switch (format) {
    case Format::Vst3: return std::make_unique<Vst3Host>();
    case Format::Vst2: return std::make_unique<Vst2Host>();
    case Format::AudioUnit: return std::make_unique<AudioUnitHost>();
    }
    return nullptr;
}

std::string caseName(const Case& c) {
    const char* formats[] = {"Vst3", "Vst2", "AudioUnit"};
    return std::string(formats[static_cast<int>(c.format)]) +
           (c.calls == HostCalls::SetParameters ? "_HostSetsParameters" : "_HostLoadsStates");
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << caseName(c);
}

class AdapterThreading : public testing::TestWithParam<Case> {};

TEST_P(AdapterThreading, EditsOnTheUiThreadAreNotTakenForTheHostsOwnCalls) {
    const std::unique_ptr<Host> host = makeHost(GetParam().format);
    // Two states to load in turn; both hold the edited parameter between the editor's two
    // values, so that each edit changes it.
    for (int s = 0; s < 2; ++s) {
        for (std::int32_t i = 0; i < kParameters; ++i)
            host->setParameter(i, i == kEdited ? 0.5f : 0.2f + 0.6f * static_cast<float>(s));
        ASSERT_TRUE(host->saveState(s));
    }
    host->forgetHeard();

    std::atomic<bool> started{false}, done{false};
    std::thread hostThread([&] {
        for (int n = 0; !done; ++n) {
            if (GetParam().calls == HostCalls::SetParameters)
                host->setParameter(n % kParameters, (n / kParameters) % 2 ? 0.2f : 0.8f);
            else
                host->loadState(n % 2);
            started = true;
        }
    });
    while (!started)
        std::this_thread::yield();
    // As the editor does: drags of a hundred steps each, the dirty flag taken between.
    PluginInterface& plugin = host->instrument();
    std::int32_t edited = kEdited;
    for (int n = 0; n < kEdits; ++n) {
        if (n % kDragSteps == 0)
            plugin.callHost(HOST_BEGIN_EDIT, "", &edited, 4, 5);
        plugin.setParameter(kEdited, n % 2 ? 0.75f : 0.25f);
        if (n % kDragSteps == kDragSteps - 1)
            plugin.callHost(HOST_END_EDIT, "", &edited, 4, 5);
        host->takeGuiDirty();
    }
    done = true;
    hostThread.join();

    const Heard& heard = host->heard();
    // Fewer: edits taken for the host's; more: the host's own values reported back.
    EXPECT_EQ(heard.changes[kEdited].load(), kEdits)
        << heard.changes[kEdited].load() << " reports of the " << kEdits << " edits";
    EXPECT_EQ(heard.gestures[kEdited].load(), 2 * kEdits / kDragSteps);
    int echoed = 0;
    for (std::int32_t i = 0; i < kEdited; ++i)
        echoed += heard.changes[static_cast<std::size_t>(i)].load() +
                  heard.gestures[static_cast<std::size_t>(i)].load();
    EXPECT_EQ(echoed, 0) << "reports of the host's own changes";
    EXPECT_EQ(heard.other.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryAdapter, AdapterThreading,
                         testing::Values(Case{Format::Vst3, HostCalls::SetParameters},
                                         Case{Format::Vst3, HostCalls::LoadStates},
                                         Case{Format::Vst2, HostCalls::SetParameters},
                                         Case{Format::Vst2, HostCalls::LoadStates},
                                         Case{Format::AudioUnit, HostCalls::SetParameters},
                                         Case{Format::AudioUnit, HostCalls::LoadStates}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return caseName(info.param);
                         });

} // namespace
