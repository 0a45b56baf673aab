// The audio path allocates nothing, through every way into it: the instrument driven directly
// and each adapter as its host drives it, from the first block after activation on. The phrase
// strikes more notes than there are voices, holds and lifts the pedal, sends the all-notes-off,
// bends the pitch, changes the parameters that make the chain recompute on the audio thread,
// wakes the reverb from silence, and comes in blocks shorter and longer than announced. The
// instrument's state loads and its size query allocate nothing either.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "tests/support/AUHost.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/Levels.h"
#include "tests/support/MidiEvents.h"
#include "tests/support/Vst3HostStubs.h"
#include "tests/support/VstEventList.h"

using namespace tinelo;
using test::allocationsDuring;
using test::peak;

namespace {

constexpr int kBlock = 256; // the block size every entry announces
constexpr float kRate = 48000.0f;

struct Change {
    std::int32_t index;
    float value;
};

// One block of the phrase: its length, MIDI and parameter changes.
struct Block {
    int frames;
    std::vector<MidiEvent> events;
    std::vector<Change> changes;
};

std::vector<Block> phrase() {
    std::vector<Block> blocks;
    // The reverb starts silent, to be woken later; the pedal goes down with the first notes.
    Block first{kBlock, {midiEvent(0, 0xB0, 64, 127)}, {{10, 0.0f}}};
    for (int n = 0; n < 70; ++n) // more notes than voices: the oldest are taken over
        first.events.push_back(midiEvent(n * 3, 0x90, static_cast<std::uint8_t>(30 + n), 100));
    blocks.push_back(first);
    blocks.push_back(
        {kBlock / 2,
         {midiEvent(5, 0x80, 40, 0), midiEvent(9, 0xE0, 0, 96), midiEvent(20, 0xB0, 64, 0)},
         {{6, 0.3f}, {7, 0.9f}, {8, 0.4f}, {9, 0.8f}, {10, 0.7f}}});
    blocks.push_back({1, {midiEvent(0, 0x90, 60, 127)}, {{5, 0.5f}}});
    // Longer than announced, with an event past its end and one before its start.
    blocks.push_back(
        {2 * kBlock + 37,
         {midiEvent(-4, 0x90, 62, 90), midiEvent(300, 0x90, 64, 90), midiEvent(9000, 0x90, 66, 90)},
         {{11, 0.9f}, {12, 0.2f}}});
    blocks.push_back({kBlock, {midiEvent(100, 0xB0, 123, 0)}, {{6, 0.8f}}});
    blocks.push_back({kBlock, {}, {}});
    return blocks;
}

// One way into the audio path. ready() builds what the host hands over for a block (outside
// the count); render() delivers it as the host does and renders, which is what is counted.
class Entry {
public:
    virtual ~Entry() = default;
    virtual void ready(const Block& block) = 0;
    virtual void render() = 0;
    virtual float level() const = 0; // the last block's loudest sample
};

class InstrumentEntry : public Entry {
public:
    InstrumentEntry() : plugin(createPlugin()) {
        plugin->setSampleRate(kRate);
        plugin->setBlockSize(kBlock);
        plugin->resume();
    }
    ~InstrumentEntry() override { plugin->release(); }
    void ready(const Block& b) override {
        block = &b;
        left.assign(b.frames, 0.0f);
        right.assign(b.frames, 0.0f);
    }
    void render() override {
        for (const Change& c : block->changes)
            plugin->setParameter(c.index, c.value);
        plugin->queueMidi(block->events.data(), static_cast<std::int32_t>(block->events.size()));
        float* outputs[2] = {left.data(), right.data()};
        plugin->process(-1, nullptr, outputs, 1, block->frames);
    }
    float level() const override { return std::max(peak(left), peak(right)); }

    PluginInterface* plugin;

private:
    const Block* block = nullptr;
    std::vector<float> left, right;
};

class Vst2Entry : public Entry {
public:
    // A host that never switches the effect on still gets sound: the first block does it.
    explicit Vst2Entry(bool switchedOn) : effect(createVst2Effect(FakeVstHost::audioMaster)) {
        host.calls.reserve(4096); // the host's own record of calls, kept out of the count
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, kRate);
        dispatch(effect, effSetBlockSize, 0, kBlock);
        if (switchedOn) {
            dispatch(effect, effMainsChanged, 0, 1);
            dispatch(effect, effStartProcess);
        }
    }
    ~Vst2Entry() override { dispatch(effect, effClose); }
    void ready(const Block& b) override {
        block = &b;
        midiEvents.clear();
        for (const MidiEvent& e : b.events) {
            VstMidiEvent v{};
            v.type = kVstMidiType;
            v.byteSize = sizeof v;
            v.deltaFrames = e.frameOffset;
            for (int i = 0; i < 3; ++i)
                v.midiData[i] = static_cast<char>(e.bytes[i]);
            midiEvents.push_back(v);
        }
        list.assign(midiEvents);
        left.assign(b.frames, 0.0f);
        right.assign(b.frames, 0.0f);
    }
    void render() override {
        for (const Change& c : block->changes)
            effect->setParameter(effect, c.index, c.value);
        dispatch(effect, effProcessEvents, 0, 0, list.get());
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, nullptr, outputs, block->frames);
    }
    float level() const override { return std::max(peak(left), peak(right)); }

private:
    FakeVstHost host;
    AEffect* effect;
    const Block* block = nullptr;
    std::vector<VstMidiEvent> midiEvents;
    test::VstEventList list;
    std::vector<float> left, right;
};

class Vst3Entry : public Entry {
public:
    Vst3Entry() : effect(new vst3::VST3WrapperEffect()) {
        effect->initialize(&application);
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32,
                                           kBlock, kRate};
        effect->setupProcessing(setup);
        effect->setActive(true);
        effect->setProcessing(true);
    }
    ~Vst3Entry() override {
        effect->setProcessing(false);
        effect->setActive(false);
        effect->terminate();
        effect->release();
    }
    void ready(const Block& b) override {
        using namespace Steinberg::Vst;
        events.clear();
        changes.clear();
        const auto instrumentParameters = effect->instrument()->getNumParameters();
        for (const MidiEvent& e : b.events) {
            const std::uint8_t kind = e.bytes[0] & 0xF0;
            if (kind == 0x90)
                events.noteOn(e.frameOffset, e.bytes[1], e.bytes[2] / 127.0f);
            else if (kind == 0x80)
                events.noteOff(e.frameOffset, e.bytes[1]);
            else if (kind == 0xB0) // controllers come as their parameters
                changes.add(instrumentParameters + e.bytes[1], e.frameOffset, e.bytes[2] / 127.0);
            else if (kind == 0xE0)
                changes.add(instrumentParameters + vst3::kPitchBendController, e.frameOffset,
                            e.bytes[2] / 127.0);
        }
        for (const Change& c : b.changes)
            changes.add(static_cast<ParamID>(c.index), 0, c.value);
        left.assign(b.frames, 0.0f);
        right.assign(b.frames, 0.0f);
        context = {};
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
        context.tempo = 100.0;
        context.projectTimeSamples = position;
        position += b.frames;
        stereo = std::make_unique<vst3test::StereoBlock>(left.data(), right.data(), b.frames,
                                                         &changes, &events);
        stereo->data.processContext = &context;
    }
    void render() override { effect->process(stereo->data); }
    float level() const override { return std::max(peak(left), peak(right)); }

private:
    vst3test::HostApplication application{"Allocation Test Host"};
    vst3::VST3WrapperEffect* effect;
    vst3test::ParameterChanges changes;
    vst3test::EventList events;
    Steinberg::Vst::ProcessContext context{};
    Steinberg::int64 position = 0;
    std::unique_ptr<vst3test::StereoBlock> stereo;
    std::vector<float> left, right;
};

class AudioUnitEntry : public Entry {
public:
    AudioUnitEntry() {
        host.open();
        host.set<UInt32>(kAudioUnitProperty_MaximumFramesPerSlice, 4 * kBlock);
        host.initialize();
        host.events.reserve(4096); // the host's own record of events, kept out of the count
    }
    void ready(const Block& b) override {
        block = &b;
        buffers = AUHost::bufferList(channels, static_cast<UInt32>(b.frames));
    }
    void render() override {
        for (const Change& c : block->changes)
            host.setParameter(static_cast<AudioUnitParameterID>(c.index), c.value);
        // The MIDI call takes offsets within the slice only.
        for (const MidiEvent& e : block->events)
            host.midi(e.bytes[0], e.bytes[1], e.bytes[2],
                      static_cast<UInt32>(std::clamp(e.frameOffset, 0, block->frames - 1)));
        ASSERT_EQ(host.render(0, static_cast<UInt32>(block->frames), sampleTime, buffers.list()),
                  noErr);
        sampleTime += block->frames;
    }
    float level() const override { return std::max(peak(channels[0]), peak(channels[1])); }

private:
    AUHost host;
    const Block* block = nullptr;
    std::vector<std::vector<float>> channels = std::vector<std::vector<float>>(2);
    AUHost::BufferList buffers;
    Float64 sampleTime = 0;
};

TEST(AudioPathAllocation, ThePhraseAllocatesNothingThroughAnyEntry) {
    struct Case {
        const char* entry;
        std::unique_ptr<Entry> (*make)();
    };
    const Case cases[] = {
        {"instrument", [] { return std::unique_ptr<Entry>(new InstrumentEntry); }},
        {"VST 2", [] { return std::unique_ptr<Entry>(new Vst2Entry(true)); }},
        {"VST 2, never switched on", [] { return std::unique_ptr<Entry>(new Vst2Entry(false)); }},
        {"VST 3", [] { return std::unique_ptr<Entry>(new Vst3Entry); }},
        {"Audio Unit", [] { return std::unique_ptr<Entry>(new AudioUnitEntry); }},
    };
    const std::vector<Block> blocks = phrase();
    for (const Case& c : cases) {
        std::unique_ptr<Entry> entry = c.make();
        float loudest = 0.0f;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            entry->ready(blocks[b]);
            EXPECT_EQ(allocationsDuring([&] { entry->render(); }), 0)
                << c.entry << ", block " << b << " of " << blocks[b].frames << " frames";
            loudest = std::max(loudest, entry->level());
        }
        EXPECT_GT(loudest, 0.01f) << c.entry << ": the phrase sounded";
    }
}

// A state load applies each record in place, and asking for the state's size measures it.
TEST(AudioPathAllocation, StateLoadsAndTheSizeQueryAllocateNothing) {
    InstrumentEntry entry;
    PluginInterface* plugin = entry.plugin;
    void* saved = nullptr;
    const std::int32_t size = plugin->getState(&saved);
    ASSERT_GT(size, 0);
    plugin->setParameter(6, 0.1f);
    plugin->setParameter(10, 0.9f);
    std::int32_t measured = 0;
    EXPECT_EQ(allocationsDuring([&] { measured = plugin->getState(nullptr); }), 0);
    EXPECT_EQ(measured, size);
    bool loaded = false;
    EXPECT_EQ(allocationsDuring([&] { loaded = plugin->setState(saved, size); }), 0);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(plugin->getParameter(6), plugin->getParameterDefault(6));
    plugin->freeState(saved);
}

} // namespace
