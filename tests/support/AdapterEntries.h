// The ways into the audio path, each driven as its host drives it: the instrument directly,
// the VST 2 effect, the VST 3 component and the Audio Unit. A test readies a block (what the
// host hands over, built outside any count) and renders it (the host's calls for the block).
// A block's events are in the order its host would list them; the VST 2 and Audio Unit hosts
// hand them on by their offsets, the VST 3 host makes a controller's points a parameter queue,
// the queues in the order their controllers first appear.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "tests/support/AUHost.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/Levels.h"
#include "tests/support/Vst3HostStubs.h"
#include "tests/support/VstEventList.h"

namespace tinelo::test {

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

// One way into the audio path. ready() builds what the host hands over for a block (outside
// the count); render() delivers it as the host does and renders, which is what is counted.
class Entry {
public:
    virtual ~Entry() = default;
    virtual void ready(const Block& block) = 0;
    virtual void render() = 0;
    virtual float level() const = 0;                    // the last block's loudest sample
    virtual const std::vector<float>& left() const = 0; // the last block's left channel
};

// A block's events by their offsets, as VST 2 and Audio Unit hosts hand them on.
inline std::vector<MidiEvent> inOffsetOrder(std::vector<MidiEvent> events) {
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.frameOffset < b.frameOffset;
    });
    return events;
}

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
        leftChannel.assign(b.frames, 0.0f);
        rightChannel.assign(b.frames, 0.0f);
    }
    void render() override {
        for (const Change& c : block->changes)
            plugin->setParameter(c.index, c.value);
        plugin->queueMidi(block->events.data(), static_cast<std::int32_t>(block->events.size()));
        float* outputs[2] = {leftChannel.data(), rightChannel.data()};
        plugin->process(-1, nullptr, outputs, 1, block->frames);
    }
    float level() const override { return std::max(peak(leftChannel), peak(rightChannel)); }
    const std::vector<float>& left() const override { return leftChannel; }

    PluginInterface* plugin;

private:
    const Block* block = nullptr;
    std::vector<float> leftChannel, rightChannel;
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
        for (const MidiEvent& e : inOffsetOrder(b.events)) {
            VstMidiEvent v{};
            v.type = kVstMidiType;
            v.byteSize = sizeof v;
            v.deltaFrames = e.frameOffset;
            for (int i = 0; i < 3; ++i)
                v.midiData[i] = static_cast<char>(e.bytes[i]);
            midiEvents.push_back(v);
        }
        list.assign(midiEvents);
        leftChannel.assign(b.frames, 0.0f);
        rightChannel.assign(b.frames, 0.0f);
    }
    void render() override {
        for (const Change& c : block->changes)
            effect->setParameter(effect, c.index, c.value);
        dispatch(effect, effProcessEvents, 0, 0, list.get());
        float* outputs[2] = {leftChannel.data(), rightChannel.data()};
        effect->processReplacing(effect, nullptr, outputs, block->frames);
    }
    float level() const override { return std::max(peak(leftChannel), peak(rightChannel)); }
    const std::vector<float>& left() const override { return leftChannel; }

private:
    FakeVstHost host;
    AEffect* effect;
    const Block* block = nullptr;
    std::vector<VstMidiEvent> midiEvents;
    VstEventList list;
    std::vector<float> leftChannel, rightChannel;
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
            // Controllers come as their parameters, 130 a channel.
            const auto channel = static_cast<ParamID>(
                instrumentParameters + (e.bytes[0] & 0x0F) * vst3::kMidiControllersPerChannel);
            if (kind == 0x90)
                events.noteOn(e.frameOffset, e.bytes[1], e.bytes[2] / 127.0f);
            else if (kind == 0x80)
                events.noteOff(e.frameOffset, e.bytes[1]);
            else if (kind == 0xB0)
                changes.add(channel + e.bytes[1], e.frameOffset, e.bytes[2] / 127.0);
            else if (kind == 0xE0)
                changes.add(channel + vst3::kPitchBendController, e.frameOffset,
                            (e.bytes[2] << 7 | e.bytes[1]) / 16383.0);
        }
        for (const Change& c : b.changes)
            changes.add(static_cast<ParamID>(c.index), 0, c.value);
        leftChannel.assign(b.frames, 0.0f);
        rightChannel.assign(b.frames, 0.0f);
        context = {};
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
        context.tempo = 100.0;
        context.projectTimeSamples = position;
        position += b.frames;
        stereo = std::make_unique<vst3test::StereoBlock>(leftChannel.data(), rightChannel.data(),
                                                         b.frames, &changes, &events);
        stereo->data.processContext = &context;
    }
    void render() override { effect->process(stereo->data); }
    float level() const override { return std::max(peak(leftChannel), peak(rightChannel)); }
    const std::vector<float>& left() const override { return leftChannel; }

private:
    vst3test::HostApplication application{"Test Host"};
    vst3::VST3WrapperEffect* effect;
    vst3test::ParameterChanges changes;
    vst3test::EventList events;
    Steinberg::Vst::ProcessContext context{};
    Steinberg::int64 position = 0;
    std::unique_ptr<vst3test::StereoBlock> stereo;
    std::vector<float> leftChannel, rightChannel;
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
        events = inOffsetOrder(b.events);
        buffers = AUHost::bufferList(channels, static_cast<UInt32>(b.frames));
    }
    void render() override {
        for (const Change& c : block->changes)
            host.setParameter(static_cast<AudioUnitParameterID>(c.index), c.value);
        // The MIDI call takes offsets within the slice only.
        for (const MidiEvent& e : events)
            host.midi(e.bytes[0], e.bytes[1], e.bytes[2],
                      static_cast<UInt32>(std::clamp(e.frameOffset, 0, block->frames - 1)));
        ASSERT_EQ(host.render(0, static_cast<UInt32>(block->frames), sampleTime, buffers.list()),
                  noErr);
        sampleTime += block->frames;
    }
    float level() const override { return std::max(peak(channels[0]), peak(channels[1])); }
    const std::vector<float>& left() const override { return channels[0]; }

private:
    AUHost host;
    const Block* block = nullptr;
    std::vector<MidiEvent> events;
    std::vector<std::vector<float>> channels = std::vector<std::vector<float>>(2);
    AUHost::BufferList buffers;
    Float64 sampleTime = 0;
};

} // namespace tinelo::test
