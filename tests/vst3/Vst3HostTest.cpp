// A host of our own that loads the built Tinelo.vst3 bundle with dlopen, as
// Linux VST 3 hosts do, and drives the instrument through its factory.
#include "tests/support/CountingAllocator.h"
#include "tests/support/Levels.h"
#include "tests/support/Vst3HostStubs.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace vst3test;
using tinelo::test::allocationsDuring;
using tinelo::test::energy;
using tinelo::test::peak;

constexpr int32 kBlock = 512;
constexpr int32 kBlocks = 16;
constexpr double kRate = 48000.0;

// The loaded module, once per test program (hosts keep it loaded too).
class Module {
public:
    Module() {
        handle = dlopen(TINELO_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        using Entry = bool (*)(void*);
        auto moduleEntry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
        entered = moduleEntry && moduleEntry(handle);
        getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
    }
    ~Module() {
        if (!handle)
            return;
        if (auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit")))
            moduleExit();
        dlclose(handle);
    }

    void* handle = nullptr;
    bool entered = false;
    GetFactoryProc getFactory = nullptr;
};

Module& module() {
    static Module loaded;
    return loaded;
}

// One plug-in instance as a host holds it: component, processor, controller.
class Instance {
public:
    Instance(IPluginFactory* factory, const TUID cid, FUnknown* hostContext) {
        if (factory->createInstance(cid, IComponent::iid, reinterpret_cast<void**>(&component)) !=
            kResultOk)
            return;
        initialized = component->initialize(hostContext) == kResultOk;
        component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
    }
    ~Instance() {
        if (controller)
            controller->release();
        if (processor)
            processor->release();
        if (component) {
            component->terminate();
            component->release();
        }
    }

    void start() {
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        ASSERT_EQ(processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(true), kResultOk);
        processor->setProcessing(true);
    }

    void stop() {
        processor->setProcessing(false);
        component->setActive(false);
    }

    // Renders kBlocks blocks: a chord with parameter changes and a pitch bend,
    // released half way. Returns the left and right channels one after the other.
    std::vector<float> renderPhrase() {
        std::vector<float> rendered;
        rendered.reserve(2 * kBlock * kBlocks);
        for (int32 block = 0; block < kBlocks; ++block) {
            ParameterChanges changes;
            EventList events;
            if (block == 0) {
                events.noteOn(0, 48, 0.8f);
                events.noteOn(17, 55, 0.7f);
                events.noteOn(100, 64, 1.0f);
                changes.add(5, 0, 0.8);  // Volume
                changes.add(2, 40, 0.6); // Drive
            }
            if (block == 3)
                changes.add(pitchBendId(), 64, 0.75);
            if (block == kBlocks / 2) {
                events.noteOff(0, 48);
                events.noteOff(10, 55);
                events.noteOff(20, 64);
            }
            float left[kBlock] = {}, right[kBlock] = {};
            ProcessContext context{};
            context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
            context.sampleRate = kRate;
            context.tempo = 120.0;
            context.projectTimeSamples = block * kBlock;
            StereoBlock stereo(left, right, kBlock, &changes, &events);
            stereo.data.processContext = &context;
            EXPECT_EQ(processor->process(stereo.data), kResultOk);
            rendered.insert(rendered.end(), left, left + kBlock);
            rendered.insert(rendered.end(), right, right + kBlock);
        }
        return rendered;
    }

    int32 instrumentParameters() { return controller->getParameterCount() - 2081; }
    ParamID pitchBendId() { return instrumentParameters() + 129; }

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    bool initialized = false;
};

class Vst3Host : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(module().handle, nullptr) << dlerror();
        ASSERT_TRUE(module().entered);
        ASSERT_NE(module().getFactory, nullptr);
        factory = module().getFactory();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->countClasses(), 1);
        PClassInfo info;
        ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
        std::memcpy(cid, info.cid, sizeof cid);
    }
    void TearDown() override {
        if (factory)
            factory->release();
    }

    HostApplication host{"Tinelo Test Host"};
    IPluginFactory* factory = nullptr;
    TUID cid{};
};

TEST_F(Vst3Host, FactoryRecords) {
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Quarve Technologies");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)),
              kResultOk);
    PClassInfo2 record;
    ASSERT_EQ(factory2->getClassInfo2(0, &record), kResultOk);
    factory2->release();
    const unsigned char expectedId[16] = {0x5E, 0x1A, 0x7C, 0x3B, 0x92, 0xD4, 0x4F, 0x6E,
                                          0xA8, 0x15, 0x3C, 0x7B, 0x0D, 0x9E, 0x2F, 0x41};
    EXPECT_EQ(std::memcmp(record.cid, expectedId, 16), 0);
    EXPECT_EQ(record.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(record.category, "Audio Module Class");
    EXPECT_STREQ(record.name, "Quarve Tinelo");
    EXPECT_EQ(record.classFlags, 2u);
    EXPECT_STREQ(record.subCategories, "Instrument");
    EXPECT_STREQ(record.vendor, "");
    EXPECT_STREQ(record.version, "2.0");
    EXPECT_STREQ(record.sdkVersion, "VST 3.0.2");

    // A second call answers the same factory with one more reference.
    IPluginFactory* again = module().getFactory();
    EXPECT_EQ(again, factory);
    again->release();
}

TEST_F(Vst3Host, FreshLayout) {
    Instance plugin(factory, cid, &host);
    ASSERT_TRUE(plugin.initialized);
    ASSERT_NE(plugin.processor, nullptr);
    ASSERT_NE(plugin.controller, nullptr);
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kInput), 0);
    ASSERT_EQ(plugin.component->getBusCount(kAudio, kOutput), 1);
    BusInfo bus{};
    ASSERT_EQ(plugin.component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(text(bus.name), "Out 1/2");
    ASSERT_EQ(plugin.component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
    EXPECT_EQ(text(bus.name), "MIDI In");
    EXPECT_EQ(bus.channelCount, 16);

    ASSERT_EQ(plugin.controller->getParameterCount(), 2094);
    ParameterInfo info{};
    ASSERT_EQ(plugin.controller->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(text(info.title), "Decay");
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
    ASSERT_EQ(plugin.controller->getParameterInfo(13 + 64, info), kResultOk); // CC 64, channel 1
    EXPECT_EQ(info.flags, ParameterInfo::kIsHidden);
    ASSERT_EQ(plugin.controller->getParameterInfo(2093, info), kResultOk);
    EXPECT_EQ(info.id, 13u + 2080u);
    EXPECT_EQ(text(info.title), "Bypass");
    EXPECT_EQ(info.flags,
              static_cast<int32>(ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass));
    // Parameter text comes from the instrument.
    String128 display;
    ASSERT_EQ(plugin.controller->getParamStringByValue(0, info.defaultNormalizedValue, display),
              kResultOk);
    EXPECT_FALSE(text(display).empty());
}

std::vector<float> renderFresh(IPluginFactory* factory, const TUID cid, FUnknown* host) {
    Instance plugin(factory, cid, host);
    EXPECT_TRUE(plugin.initialized);
    plugin.start();
    std::vector<float> rendered = plugin.renderPhrase();
    plugin.stop();
    return rendered;
}

TEST_F(Vst3Host, RenderedNotesSoundAndRepeatExactly) {
    std::vector<float> first = renderFresh(factory, cid, &host);
    std::vector<float> second = renderFresh(factory, cid, &host);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_GT(energy(first), 1e-3);
    for (float s : first)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_EQ(first, second);
}

TEST_F(Vst3Host, StateMovesToAFreshInstance) {
    MemoryStream saved;
    std::vector<ParamValue> values;
    {
        Instance plugin(factory, cid, &host);
        ASSERT_TRUE(plugin.initialized);
        plugin.start();
        // Host edits as automation and as a direct set.
        plugin.controller->setParamNormalized(1, 0.9);
        plugin.controller->setParamNormalized(6, 0.3);
        plugin.renderPhrase();
        ASSERT_EQ(plugin.component->getState(&saved), kResultOk);
        for (int32 id = 0; id < plugin.instrumentParameters(); ++id)
            values.push_back(plugin.controller->getParamNormalized(id));
        plugin.stop();
    }
    int64 size = 0;
    saved.tell(&size);
    ASSERT_GT(size, 8);
    EXPECT_EQ(std::memcmp(saved.getData(), "Size", 4), 0);

    RecordingHandler handler;
    Instance restored(factory, cid, &host);
    ASSERT_TRUE(restored.initialized);
    restored.controller->setComponentHandler(&handler);
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(restored.component->setState(&saved), kResultOk);
    // The host's own state is no edit: nothing of it comes back to the host.
    EXPECT_TRUE(handler.performed.empty());
    ASSERT_EQ(values.size(), static_cast<size_t>(restored.instrumentParameters()));
    for (int32 id = 0; id < restored.instrumentParameters(); ++id)
        EXPECT_FLOAT_EQ(restored.controller->getParamNormalized(id), values[id]) << id;
    EXPECT_FLOAT_EQ(restored.controller->getParamNormalized(1), 0.9);

    // A restored instance plays like one set up the same way by hand.
    restored.start();
    std::vector<float> fromState = restored.renderPhrase();
    restored.stop();
    Instance byHand(factory, cid, &host);
    byHand.controller->setParamNormalized(1, 0.9);
    byHand.controller->setParamNormalized(6, 0.3);
    byHand.controller->setParamNormalized(5, values[5]);
    byHand.controller->setParamNormalized(2, values[2]);
    byHand.start();
    EXPECT_EQ(byHand.renderPhrase(), fromState);
    byHand.stop();
}

TEST_F(Vst3Host, BypassIsSilentAndProcessAllocatesNothing) {
    Instance plugin(factory, cid, &host);
    plugin.start();
    plugin.renderPhrase(); // warm up: first blocks may size buffers

    ParameterChanges changes;
    EventList events;
    changes.add(3, 0, 0.4);
    changes.add(plugin.pitchBendId(), 10, 0.2);
    events.noteOn(5, 60, 0.9f);
    float left[kBlock] = {}, right[kBlock] = {};
    StereoBlock block(left, right, kBlock, &changes, &events);
    EXPECT_EQ(allocationsDuring([&] { plugin.processor->process(block.data); }), 0);
    EXPECT_GT(energy({left, size_t(kBlock)}), 0.0);

    changes.clear();
    events.clear();
    changes.add(13 + 2080, 0, 1.0); // Bypass
    events.noteOn(0, 72, 1.0f);
    std::fill(left, left + kBlock, 1.0f);
    std::fill(right, right + kBlock, 1.0f);
    plugin.processor->process(block.data);
    for (int32 i = 0; i < kBlock; ++i)
        ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f) << i;
    plugin.stop();
}

} // namespace

// ---- Events as the host's blocks hand them: bypass -----------------------------------

// A host's performance, block by block: what each block hands the component.
struct HostBlock {
    std::vector<std::pair<int32, ParamValue>> bypass; // (offset, value) points
    std::vector<Event> events;
    int32 frames = kBlock;
    bool missingRight = false; // the host leaves the right channel without memory
};

// Renders the blocks through a fresh instance; answers the left channel, block after block.
// No block allocates, whatever its events.
std::vector<float> perform(IPluginFactory* factory, const TUID cid, FUnknown* host,
                           const std::vector<HostBlock>& blocks) {
    Instance plugin(factory, cid, host);
    EXPECT_TRUE(plugin.initialized);
    plugin.start();
    const ParamID bypassId = plugin.instrumentParameters() + 2080;
    std::vector<float> left;
    int allocations = 0;
    for (const HostBlock& block : blocks) {
        ParameterChanges changes;
        EventList events;
        for (const auto& [offset, value] : block.bypass)
            changes.add(bypassId, offset, value);
        for (Event e : block.events)
            events.addEvent(e);
        std::vector<float> l(block.frames), r(block.frames);
        StereoBlock stereo(l.data(), block.missingRight ? nullptr : r.data(), block.frames,
                           &changes, &events);
        tresult result = kResultFalse;
        allocations += allocationsDuring([&] { result = plugin.processor->process(stereo.data); });
        EXPECT_EQ(result, kResultOk);
        left.insert(left.end(), l.begin(), l.end());
    }
    EXPECT_EQ(allocations, 0);
    plugin.stop();
    return left;
}

// The largest difference between two renderings from a sample on.
float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from) {
    float most = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t i = from; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
}

// Notes played while the Bypass parameter is on never sound: after it the instrument plays
// exactly what a host that sent no such notes would give it, its note-offs included. A note
// held from before and released during the bypass is released then. Blocks longer than the
// host announced that need a stand-in channel are silence and pass the instrument by in the
// same way, but the events of the last of them still play in the next block. Each bypassed
// block holds 24 short notes, far more than the queue's 2,048 events in all.
TEST_F(Vst3Host, NotesPlayedWhileBypassedNeverSoundLater) {
    struct Case {
        const char* name;
        bool bypassParameter; // else: blocks the component renders as silence
    } cases[] = {{"bypass parameter", true}, {"blocks longer than announced", false}};
    constexpr int kBefore = 10, kBypassed = 100, kAfter = 80;
    constexpr int kFirst = kBefore + kBypassed; // the first block after the bypass
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HostBlock> played(kFirst + kAfter), heard(kFirst + kAfter);
        for (auto* blocks : {&played, &heard}) {
            (*blocks)[0].events.push_back(noteOnEvent(0, 48, 0.8f));
            (*blocks)[kFirst + 20].events.push_back(noteOnEvent(0, 67, 0.8f));
        }
        for (int b = kBefore; b < kFirst; ++b) {
            for (HostBlock* block : {&played[b], &heard[b]}) {
                if (!c.bypassParameter) {
                    block->frames = 2 * kBlock;
                    block->missingRight = true;
                }
                const bool notesHeard =
                    block == &played[b] || (!c.bypassParameter && b == kFirst - 1);
                for (int16 n = 0; n < 12; ++n) {
                    if (notesHeard)
                        block->events.push_back(noteOnEvent(10 * n, 60 + n, 0.8f));
                    block->events.push_back(noteOffEvent(10 * n + 200, 60 + n));
                }
                if (b == kBefore + 5)
                    block->events.push_back(noteOffEvent(300, 48));
            }
        }
        if (c.bypassParameter) {
            played[kBefore].bypass.push_back({0, 1.0});
            played[kFirst].bypass.push_back({0, 0.0});
        }

        const std::vector<float> withBypass = perform(factory, cid, &host, played);
        const std::vector<float> without = perform(factory, cid, &host, heard);
        const size_t after = withBypass.size() - kAfter * kBlock;
        if (c.bypassParameter) {
            EXPECT_LT(peak({&withBypass[after], size_t(kBlock)}), 1e-3f)
                << "energy of the first block after: "
                << energy({&withBypass[after], size_t(kBlock)});
        }
        EXPECT_EQ(largestDifference(withBypass, without, after), 0.0f);
        // The note played after the bypass sounds.
        EXPECT_GT(peak({&withBypass[after + 20 * kBlock], size_t(2 * kBlock)}), 0.05f);
    }
}
