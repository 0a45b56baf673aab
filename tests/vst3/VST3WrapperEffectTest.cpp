// The VST 3 component over a recording instrument: layout, parameters,
// processing, bypass, latency, state and the no-allocation rule.
#include "FakeInstrument.h"
#include "tests/support/Vst3HostStubs.h"

#include "tests/support/AnnouncedBlockSizes.h"
#include "adapters/vst3/VST3WrapperEffect.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "tests/support/CountingAllocator.h"

using namespace tinelo;

namespace {

using namespace vst3test;
using tinelo::test::allocationsDuring;
using tinelo::vst3::VST3WrapperEffect;

constexpr int32 N = FakeInstrument::kParameters;
constexpr ParamID kBypass = N + 2080;
constexpr int32 kBlock = 256;

class Vst3Effect : public ::testing::Test {
protected:
    void SetUp() override {
        effect = new VST3WrapperEffect(&FakeInstrument::create);
        ASSERT_EQ(effect->initialize(&host), kResultOk);
        instrument = FakeInstrument::last;
        ASSERT_NE(instrument, nullptr);
        effect->setComponentHandler(&handler);
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
        ASSERT_EQ(effect->setActive(true), kResultOk);
        handler.restarts.clear();
    }

    void TearDown() override {
        effect->setActive(false);
        effect->terminate();
        effect->release();
    }

    // One block into the stereo output, with whatever changes and events are pending.
    void runBlock(int32 frames = kBlock) {
        StereoBlock block(left, right, frames, &changes, &events);
        ASSERT_EQ(effect->process(block.data), kResultOk);
        changes.clear();
        events.clear();
    }

    ParamValue parseFor(ParamID id, const char* typed, ParamValue start, tresult* result) {
        String128 wide;
        UString(wide, 128).fromAscii(typed);
        ParamValue value = start;
        *result = effect->getParamValueByString(id, wide, value);
        return value;
    }

    IComponent* component() { return effect; }

    HostApplication host{"Test Host"};
    RecordingHandler handler;
    ParameterChanges changes;
    EventList events;
    VST3WrapperEffect* effect = nullptr;
    FakeInstrument* instrument = nullptr;
    float left[kBlock] = {}, right[kBlock] = {};
};

TEST_F(Vst3Effect, FreshLayout) {
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    ASSERT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    BusInfo bus{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(text(bus.name), "Out 1/2");
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, kMain);
    EXPECT_TRUE(bus.flags & BusInfo::kDefaultActive);
    ASSERT_EQ(effect->getBusCount(kEvent, kInput), 1);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
    EXPECT_EQ(text(bus.name), "MIDI In");
    EXPECT_EQ(bus.channelCount, 16);

    ASSERT_EQ(effect->getParameterCount(), 2094);
    ParameterInfo info{};
    ASSERT_EQ(effect->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(text(info.title), "Param");
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
    EXPECT_FLOAT_EQ(info.defaultNormalizedValue, 0.25);
    // The MIDI-controller parameters stay declared for the mapping, hidden from the host's
    // lists and out of its automation.
    for (const int32 index : {N, N + 7, N + 2079}) {
        ASSERT_EQ(effect->getParameterInfo(index, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(index));
        EXPECT_EQ(info.flags, ParameterInfo::kIsHidden) << index;
    }
    ASSERT_EQ(effect->getParameterInfo(N + 7, info), kResultOk);
    EXPECT_EQ(text(info.title), "Dummy 1-7");
    ASSERT_EQ(effect->getParameterInfo(N + 2079, info), kResultOk);
    EXPECT_EQ(text(info.title), "Dummy 16-129");
    ASSERT_EQ(effect->getParameterInfo(2093, info), kResultOk);
    EXPECT_EQ(info.id, kBypass);
    EXPECT_EQ(text(info.title), "Bypass");
    EXPECT_EQ(info.flags, 0x10001);
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.unitId, 0);

    EXPECT_EQ(instrument->hostName, "Test Host");
}

TEST_F(Vst3Effect, MidiMapping) {
    IMidiMapping* mapping = nullptr;
    ASSERT_EQ(effect->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&mapping)),
              kResultOk);
    ParamID id = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, id), kResultOk);
    EXPECT_EQ(id, static_cast<ParamID>(N + 7));
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 15, 129, id), kResultOk);
    EXPECT_EQ(id, static_cast<ParamID>(N + 2079));
    // Out of range: no parameter of ours, so no assignment.
    id = 12345;
    EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 7, id), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 16, 7, id), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, -1, 7, id), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 130, id), kResultFalse);
    EXPECT_EQ(id, 12345u);
    mapping->release();
}

TEST_F(Vst3Effect, ControllerQueuesBecomeMidi) {
    const ParamID pitchBend = N + 129;
    const ParamID cc7Channel3 = N + 2 * 130 + 7;
    const ParamID pressure = N + 128;
    changes.add(pitchBend, 0, 1.0);
    changes.add(pitchBend, 10, 0.5);
    changes.add(pitchBend, 20, 0.0);
    changes.add(cc7Channel3, 5, 0.5);
    changes.add(pressure, 6, 1.0);
    events.noteOn(3, 60, 0.5f);
    events.noteOff(10, 60, 1.0f);
    runBlock();

    // In the order of their offsets; at one offset the points before the notes.
    struct Expected {
        int32 offset;
        uint8 status, data1, data2;
    };
    const Expected expected[] = {
        {0, 0xE0, 127, 127}, {3, 0x90, 60, 64},   {5, 0xB2, 7, 64}, {6, 0xD0, 127, 0},
        {10, 0xE0, 0, 64},   {10, 0x80, 60, 127}, {20, 0xE0, 0, 0},
    };
    ASSERT_EQ(instrument->midi.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MidiEvent& e = instrument->midi[i];
        EXPECT_EQ(e.frameOffset, expected[i].offset) << i;
        EXPECT_EQ(e.port, 0u);
        EXPECT_EQ(e.bytes[0], expected[i].status) << i;
        EXPECT_EQ(e.bytes[1], expected[i].data1) << i;
        EXPECT_EQ(e.bytes[2], expected[i].data2) << i;
        EXPECT_EQ(e.bytes[3], 0);
    }
    EXPECT_EQ(instrument->processCalls, 1);
}

TEST_F(Vst3Effect, EverySevenBitVelocitySurvivesTheHostsFloat) {
    // Hosts send a MIDI velocity v as a float: v / 127.f (Ardour) or v * (1.f / 127.f)
    // (JUCE). Many of those lie just under v / 127, where truncating gave v - 1.
    for (bool reciprocal : {false, true}) {
        for (int v = 0; v < 128; ++v) {
            const float velocity = reciprocal ? float(v) * (1.0f / 127.0f) : float(v) / 127.0f;
            events.noteOn(0, 60, velocity);
            events.noteOff(1, 60, velocity);
        }
        instrument->midi.clear();
        runBlock();
        ASSERT_EQ(instrument->midi.size(), 256u);
        for (int v = 0; v < 128; ++v) {
            EXPECT_EQ(instrument->midi[2 * v].bytes[2], v) << "note on, reciprocal " << reciprocal;
            EXPECT_EQ(instrument->midi[2 * v + 1].bytes[2], v)
                << "note off, reciprocal " << reciprocal;
        }
    }
    // Out of range stays a data byte.
    events.noteOn(0, 60, 1.5f);
    events.noteOn(0, 61, -0.5f);
    instrument->midi.clear();
    runBlock();
    ASSERT_EQ(instrument->midi.size(), 2u);
    EXPECT_EQ(instrument->midi[0].bytes[2], 127);
    EXPECT_EQ(instrument->midi[1].bytes[2], 0);
}

// NaN from a host never reaches a conversion to a MIDI byte: a note-on without a velocity is
// ignored, a note-off without one still releases its note (at release velocity 0), and a
// controller point without a value is skipped. Infinities are limited as any value outside 0..1.
TEST_F(Vst3Effect, NonFiniteValuesFromTheHost) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    changes.add(N + 129, 0, nan); // pitch bend
    changes.add(N + 129, 5, 1.0);
    changes.add(N + 7, 0, nan);   // CC 7
    changes.add(N + 128, 0, nan); // channel pressure
    changes.add(N + 64, 3, -nan);
    events.noteOn(0, 60, nanf);
    events.noteOff(1, 60, nanf);
    events.noteOn(2, 61, inf);
    events.noteOn(3, 62, -inf);
    runBlock();

    struct Expected {
        int32 offset;
        uint8 status, data1, data2;
    };
    const Expected expected[] = {
        {1, 0x80, 60, 0}, {2, 0x90, 61, 127}, {3, 0x90, 62, 0}, {5, 0xE0, 127, 127}};
    ASSERT_EQ(instrument->midi.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MidiEvent& e = instrument->midi[i];
        EXPECT_EQ(e.frameOffset, expected[i].offset) << i;
        EXPECT_EQ(e.bytes[0], expected[i].status) << i;
        EXPECT_EQ(e.bytes[1], expected[i].data1) << i;
        EXPECT_EQ(e.bytes[2], expected[i].data2) << i;
    }
}

TEST_F(Vst3Effect, SideChainConnectsOnlyOnceTheHostActivatesItsBus) {
    instrument->acceptedInput = 3;
    instrument->sideChainInputs = 1;
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    ASSERT_EQ(effect->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
    ASSERT_EQ(effect->getBusCount(kAudio, kInput), 2);
    BusInfo bus{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 1, bus), kResultOk);
    EXPECT_EQ(text(bus.name), "S/C 1 (Mono)");
    EXPECT_EQ(bus.busType, kAux);
    EXPECT_TRUE(bus.flags & BusInfo::kDefaultActive); // advice to the host, not activation

    instrument->sideChainConnected = true;
    runBlock();
    EXPECT_FALSE(instrument->sideChainConnected);
    ASSERT_EQ(effect->activateBus(kAudio, kInput, 1, true), kResultOk);
    runBlock();
    EXPECT_TRUE(instrument->sideChainConnected);
    ASSERT_EQ(effect->activateBus(kAudio, kInput, 1, false), kResultOk);
    runBlock();
    EXPECT_FALSE(instrument->sideChainConnected);
}

TEST_F(Vst3Effect, ParameterQueueAppliesLastPointAndEchoesItWithTheBlock) {
    changes.add(3, 0, 0.1);
    changes.add(3, 50, 0.2);
    changes.add(3, 100, 0.3);
    ParameterChanges output;
    StereoBlock block(left, right, kBlock, &changes, &events);
    block.data.outputParameterChanges = &output;
    ASSERT_EQ(effect->process(block.data), kResultOk);
    EXPECT_FLOAT_EQ(instrument->values[3], 0.3f);
    // Automation applied here goes back to the host with the block, not through the
    // component handler, which is for the UI thread.
    EXPECT_TRUE(handler.performed.empty());
    ASSERT_EQ(output.queues.size(), 1u);
    EXPECT_EQ(output.queues[0].id, 3u);
    ASSERT_EQ(output.queues[0].points.size(), 1u);
    EXPECT_EQ(output.queues[0].points[0].first, 0);
    EXPECT_FLOAT_EQ(output.queues[0].points[0].second, 0.3);
    // The host's own setParamNormalized is not echoed.
    EXPECT_EQ(effect->setParamNormalized(4, 0.7), kResultOk);
    EXPECT_FLOAT_EQ(effect->getParamNormalized(4), 0.7);
    EXPECT_TRUE(handler.performed.empty());
    EXPECT_EQ(effect->setParamNormalized(N + 5, 0.7), kResultFalse);
    // A change made outside process (the editor, on the UI thread) is an edit.
    instrument->setParameter(6, 0.4f);
    ASSERT_EQ(handler.performed.size(), 1u);
    EXPECT_EQ(handler.performed[0].first, 6u);
}

// What the instrument reports inside a block stays off the component handler: the value
// goes out with the block (or nowhere, for a host that takes no output changes) and
// edit gestures are not handled.
TEST_F(Vst3Effect, ChangesMadeWhileProcessingNeverReachTheComponentHandler) {
    instrument->duringProcess = [](FakeInstrument& self) {
        std::int32_t index = 5;
        EXPECT_EQ(self.callHost(HOST_BEGIN_EDIT, nullptr, &index, 4, 5), 0);
        self.setParameter(5, 0.9f);
        EXPECT_EQ(self.callHost(HOST_END_EDIT, nullptr, &index, 4, 5), 0);
    };
    ParameterChanges output;
    StereoBlock block(left, right, kBlock);
    block.data.outputParameterChanges = &output;
    ASSERT_EQ(effect->process(block.data), kResultOk);
    ASSERT_EQ(output.queues.size(), 1u);
    EXPECT_EQ(output.queues[0].id, 5u);
    EXPECT_FLOAT_EQ(output.queues[0].points.at(0).second, 0.9);

    instrument->values[5] = 0.0f;
    runBlock(); // no output changes offered
    EXPECT_TRUE(handler.begun.empty());
    EXPECT_TRUE(handler.performed.empty());
    EXPECT_TRUE(handler.ended.empty());
    EXPECT_EQ(instrument->processCalls, 2);
    EXPECT_EQ(effect->guiDirty.load(), 1); // the editor still hears of it
}

// Bypassed, an instrument without inputs gives silence. It still renders, unheard, with the
// host's note-offs and controllers but without its note-ons, so that after the bypass it plays
// what was played before it, as released during it.
TEST_F(Vst3Effect, BypassGivesSilenceAndStartsNoNotes) {
    runBlock();
    ASSERT_EQ(instrument->processCalls, 1);
    EXPECT_EQ(left[0], 0.5f);
    changes.add(kBypass, 0, 1.0);
    changes.add(N + 64, 2, 1.0); // sustain pedal
    events.noteOn(0, 60, 0.5f);
    events.noteOff(1, 48);
    events.noteOn(3, 50, 0.0f); // velocity 0: a note-off
    runBlock();
    EXPECT_EQ(instrument->processCalls, 2);
    EXPECT_EQ(instrument->passedBy, 0);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f) << i;
    ASSERT_EQ(instrument->midi.size(), 3u);
    EXPECT_EQ(instrument->midi[0].bytes[0], 0x80);
    EXPECT_EQ(instrument->midi[1].bytes[0], 0xB0);
    EXPECT_EQ(instrument->midi[2].bytes[0], 0x90);
    EXPECT_EQ(instrument->midi[2].bytes[2], 0);
    EXPECT_EQ(effect->getParamNormalized(kBypass), 1.0);

    EXPECT_EQ(effect->setParamNormalized(kBypass, 0.0), kResultOk);
    events.noteOn(0, 60, 0.5f);
    runBlock();
    EXPECT_EQ(instrument->processCalls, 3);
    EXPECT_EQ(left[0], 0.5f);
    ASSERT_EQ(instrument->midi.size(), 4u);
    EXPECT_EQ(instrument->midi[3].bytes[0], 0x90);
}

TEST_F(Vst3Effect, ParameterText) {
    String128 wide;
    ASSERT_EQ(effect->getParamStringByValue(kBypass, 1.0, wide), kResultOk);
    EXPECT_EQ(text(wide), "On");
    ASSERT_EQ(effect->getParamStringByValue(kBypass, 0.0, wide), kResultOk);
    EXPECT_EQ(text(wide), "Off");
    ASSERT_EQ(effect->getParamStringByValue(2, 0.5, wide), kResultOk);
    EXPECT_EQ(text(wide), "5.0 dB");
    EXPECT_EQ(effect->getParamStringByValue(N + 1, 0.5, wide), kResultFalse);

    tresult result;
    EXPECT_EQ(parseFor(kBypass, "on", 0.0, &result), 1.0);
    EXPECT_EQ(result, kResultOk);
    EXPECT_EQ(parseFor(kBypass, "0", 1.0, &result), 0.0);
    EXPECT_EQ(parseFor(kBypass, "yes", 0.4, &result), 0.4); // left as it was
    EXPECT_EQ(result, kResultOk);
    EXPECT_FLOAT_EQ(parseFor(2, "5", 0.0, &result), 0.5);
    EXPECT_EQ(result, kResultOk);
    EXPECT_EQ(parseFor(2, "loud", 0.3, &result), 0.3);
    EXPECT_EQ(result, kResultFalse);
    EXPECT_EQ(parseFor(N, "1", 0.3, &result), 0.3);
    EXPECT_EQ(result, kResultFalse);
}

TEST_F(Vst3Effect, OneRestartWhenLatencyChanges) {
    runBlock();
    EXPECT_TRUE(handler.restarts.empty());
    instrument->latency = 64;
    runBlock();
    runBlock();
    ASSERT_EQ(handler.restarts.size(), 1u);
    EXPECT_EQ(handler.restarts[0], kLatencyChanged);
    EXPECT_EQ(effect->getLatencySamples(), 64u);
    EXPECT_EQ(effect->getTailSamples(), 64u);
    instrument->latency = -1; // not a latency: ignored
    runBlock();
    EXPECT_EQ(handler.restarts.size(), 1u);
}

TEST_F(Vst3Effect, ProcessAllocatesNothing) {
    changes.add(N + 129, 0, 0.5);
    changes.add(2, 0, 0.9);
    changes.add(kBypass, 0, 0.0);
    events.noteOn(0, 60, 1.0f);
    instrument->latency = 32;
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    context.tempo = 90.0;
    context.projectTimeSamples = 4096;

    StereoBlock block(left, right, kBlock, &changes, &events);
    ProcessData& data = block.data;
    data.processContext = &context;

    // The recording instrument and handler reserved their logs up front.
    EXPECT_EQ(allocationsDuring([&] { effect->process(data); }), 0);
    EXPECT_EQ(instrument->processCalls, 1);
    EXPECT_EQ(instrument->lastPosition, 4096);
    EXPECT_EQ(instrument->tempo, 90.0);
    EXPECT_TRUE(instrument->playing);
    // The instrument asks for transport through its callback.
    TimeInfo info{};
    ASSERT_EQ(instrument->callHost(HOST_GET_TIME_INFO, "", &info, sizeof info, EXT_WRITE), 1);
    EXPECT_EQ(info.projectTimeSamples, 4096);
    EXPECT_EQ(info.tempo, 90.0);
}

TEST_F(Vst3Effect, BusArrangements) {
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    SpeakerArrangement twoOutputs[2] = {SpeakerArr::kStereo, SpeakerArr::kMono};
    // Outputs that differ are refused and the buses stay.
    EXPECT_EQ(effect->setBusArrangements(nullptr, 0, twoOutputs, 2), kResultFalse);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    // A layout the instrument does not take.
    EXPECT_EQ(effect->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(nullptr, 0, &stereo, 1), kResultOk);

    // Mono in, stereo out, for an instrument that only takes stereo input.
    instrument->acceptedInput = 3;
    ASSERT_EQ(effect->setBusArrangements(&mono, 1, &stereo, 1), kResultOk);
    EXPECT_EQ(instrument->inputMask, 3u);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(effect->getBusArrangement(kInput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
    BusInfo bus{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, bus), kResultOk);
    EXPECT_EQ(text(bus.name), "In 1");
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);
}

TEST_F(Vst3Effect, BypassCopiesTheMonoInputToBothOutputs) {
    instrument->acceptedInput = 3;
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    ASSERT_EQ(effect->setBusArrangements(&mono, 1, &stereo, 1), kResultOk);
    ASSERT_EQ(effect->setParamNormalized(kBypass, 1.0), kResultOk);
    float in[kBlock];
    for (int i = 0; i < kBlock; ++i)
        in[i] = static_cast<float>(i);
    float* inChannels[1] = {in};
    float* outChannels[2] = {left, right};
    AudioBusBuffers input, output;
    input.numChannels = 1;
    input.channelBuffers32 = inChannels;
    output.numChannels = 2;
    output.channelBuffers32 = outChannels;
    ProcessData data;
    data.numSamples = kBlock;
    data.numInputs = 1;
    data.inputs = &input;
    data.numOutputs = 1;
    data.outputs = &output;
    effect->process(data);
    EXPECT_EQ(left[100], 100.0f);
    EXPECT_EQ(right[100], 100.0f);
    // The outputs are the input's: the instrument passes the block by.
    EXPECT_EQ(instrument->processCalls, 1);
    EXPECT_EQ(instrument->passedBy, 1);
}

TEST_F(Vst3Effect, ChannelsWithoutMemoryGetStandIns) {
    // A channel the host left empty writes into a stand-in.
    std::fill(std::begin(left), std::end(left), 1.0f);
    StereoBlock block(left, nullptr, kBlock);
    EXPECT_EQ(effect->process(block.data), kResultOk);
    EXPECT_EQ(instrument->processCalls, 1);
    EXPECT_EQ(left[kBlock - 1], 0.5f);
}

// process allocates nothing: a block longer than the host announced plays when it needs
// no stand-in, and is silence when it would need one longer than those made at set-up, which
// the instrument passes by.
TEST_F(Vst3Effect, BlocksLongerThanAnnouncedNeverAllocate) {
    std::vector<float> longLeft(2 * kBlock, 1.0f), longRight(2 * kBlock, 1.0f);
    StereoBlock whole(longLeft.data(), longRight.data(), 2 * kBlock);
    EXPECT_EQ(allocationsDuring([&] { effect->process(whole.data); }), 0);
    EXPECT_EQ(instrument->processCalls, 1);
    EXPECT_EQ(longRight[2 * kBlock - 1], 0.5f);

    StereoBlock oneChannel(longLeft.data(), nullptr, 2 * kBlock);
    EXPECT_EQ(allocationsDuring([&] { effect->process(oneChannel.data); }), 0);
    EXPECT_EQ(instrument->processCalls, 2);
    EXPECT_EQ(instrument->passedBy, 1);
    for (float s : longLeft)
        ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(oneChannel.output.silenceFlags, 1u);
}

// A host may announce any block size. The stand-ins are made at once, as long as announced
// but within a sane length, and one length for none: a block they hold plays through them,
// a longer one that needs them is silence (as one longer than announced: the instrument is
// handed it without outputs), and a block that needs none plays whatever its length. Nothing
// allocates while processing.
TEST_F(Vst3Effect, AnyAnnouncedBlockSizeGivesSaneStandIns) {
    std::vector<float> longLeft(2 * kLongestBufferFrames), longRight(2 * kLongestBufferFrames);
    for (const test::AnnouncedBlockSize& c : test::kAnnouncedBlockSizes) {
        SCOPED_TRACE(testing::Message() << "announced " << c.announced);
        ASSERT_EQ(effect->setActive(false), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, c.announced, 48000.0};
        ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
        ASSERT_EQ(effect->setActive(true), kResultOk);
        for (int32 longer : {0, 1}) {
            const int32 frames = c.buffers + longer;
            std::fill(longLeft.begin(), longLeft.end(), 1.0f);
            StereoBlock oneChannel(longLeft.data(), nullptr, frames);
            const int calls = instrument->processCalls;
            const int passedBy = instrument->passedBy;
            EXPECT_EQ(allocationsDuring([&] { effect->process(oneChannel.data); }), 0);
            // A block the stand-ins cannot hold still reaches the instrument, without outputs.
            ASSERT_EQ(instrument->processCalls - calls, 1) << frames << " frames";
            ASSERT_EQ(instrument->passedBy - passedBy, longer ? 1 : 0) << frames << " frames";
            EXPECT_EQ(longLeft[frames - 1], longer ? 0.0f : 0.5f);
        }
        StereoBlock whole(longLeft.data(), longRight.data(), 2 * kLongestBufferFrames);
        const int calls = instrument->processCalls;
        EXPECT_EQ(allocationsDuring([&] { effect->process(whole.data); }), 0);
        EXPECT_EQ(instrument->processCalls - calls, 1);
        EXPECT_EQ(longRight.back(), 0.5f);
    }
}

TEST_F(Vst3Effect, SilenceFlagsMarkChannelsOfZeros) {
    // The instrument writes 0.5 into its two outputs; a third host channel stays zero.
    float third[kBlock] = {};
    float* channels[3] = {left, right, third};
    StereoBlock sound(left, right, kBlock);
    sound.output.numChannels = 3;
    sound.output.channelBuffers32 = channels;
    sound.output.silenceFlags = 3; // whatever the host left there is replaced
    ASSERT_EQ(effect->process(sound.data), kResultOk);
    EXPECT_EQ(sound.output.silenceFlags, 4u);

    // Bypassed, the instrument without inputs gives silence on both channels.
    ASSERT_EQ(effect->setParamNormalized(kBypass, 1.0), kResultOk);
    StereoBlock bypassed(left, right, kBlock);
    ASSERT_EQ(effect->process(bypassed.data), kResultOk);
    EXPECT_EQ(bypassed.output.silenceFlags, 3u);
}

// --- State stream ---------------------------------------------------------

struct StateCase {
    const char* name;
    std::vector<uint8_t> bytes;
    tresult expected;
    int loads; // how often the instrument was handed a blob
    std::vector<uint8_t> blob;
};

std::vector<uint8_t> sized(int32_t length, std::vector<uint8_t> body) {
    std::vector<uint8_t> out = {'S', 'i', 'z', 'e'};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST_F(Vst3Effect, StateStreamTable) {
    const std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    const StateCase cases[] = {
        {"empty", {}, kResultOk, 0, {}},
        {"short", {'S', 'i', 'z', 'e'}, kResultFalse, 0, {}},
        {"size zero", sized(0, {}), kResultOk, 0, {}},
        {"no header", eight, kResultOk, 1, eight},
        {"sized", sized(3, {9, 8, 7}), kResultOk, 1, {9, 8, 7}},
        {"huge length", sized(0x7FFFFFF0, {1, 2, 3}), kResultFalse, 0, {}},
        {"longer than held", sized(4, {1, 2, 3}), kResultFalse, 0, {}},
        {"negative length", sized(-5, {1, 2, 3}), kResultFalse, 0, {}},
    };
    for (const StateCase& c : cases) {
        instrument->setStateCalls = 0;
        instrument->loaded.clear();
        MemoryStream stream;
        if (!c.bytes.empty())
            stream.write(const_cast<uint8_t*>(c.bytes.data()), static_cast<int32>(c.bytes.size()),
                         nullptr);
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        EXPECT_EQ(component()->setState(&stream), c.expected) << c.name;
        EXPECT_EQ(instrument->setStateCalls, c.loads) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(instrument->loaded.begin(), instrument->loaded.end()),
                  c.blob)
            << c.name;
    }
}

TEST_F(Vst3Effect, StateRoundTripAndRefusals) {
    instrument->stateBlob = {'a', 'b', 'c', 'd', 'e'};
    MemoryStream stream;
    ASSERT_EQ(component()->getState(&stream), kResultOk);
    int64 size = 0;
    stream.tell(&size);
    EXPECT_EQ(size, 17);
    // "Size", the length, the instrument's state, then the bypass flag.
    EXPECT_EQ(std::memcmp(stream.getData(), "Size\x05\0\0\0abcde\0\0\0\0", 17), 0);

    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(component()->setState(&stream), kResultOk);
    EXPECT_EQ(instrument->loaded, instrument->stateBlob);

    // The instrument's refusal is the host's failure.
    instrument->acceptState = false;
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(component()->setState(&stream), kResultFalse);

    // The controller's own state is not ours.
    IEditController* controller = effect;
    EXPECT_EQ(controller->getState(&stream), kNotImplemented);
    EXPECT_EQ(controller->setState(&stream), kNotImplemented);
}

TEST_F(Vst3Effect, BypassPersistsAfterTheInstrumentsState) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool bypassedBefore;
        bool bypassedAfter;
    };
    const Case cases[] = {
        // The state goes to the instrument; the flag after it is the adapter's.
        {"flag set", sized(3, {9, 8, 7, 1, 0, 0, 0}), false, true},
        {"flag clear", sized(3, {9, 8, 7, 0, 0, 0, 0}), true, false},
        // Streams from before the flag load as not bypassed.
        {"no flag", sized(3, {9, 8, 7}), true, false},
        {"part of a flag", sized(3, {9, 8, 7, 1, 0}), true, false},
        {"no header", {1, 2, 3, 4, 5, 6, 7, 8}, true, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(effect->setParamNormalized(kBypass, c.bypassedBefore ? 1.0 : 0.0), kResultOk);
        MemoryStream stream;
        stream.write(const_cast<uint8_t*>(c.bytes.data()), static_cast<int32>(c.bytes.size()),
                     nullptr);
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        EXPECT_EQ(component()->setState(&stream), kResultOk) << c.name;
        EXPECT_EQ(effect->getParamNormalized(kBypass), c.bypassedAfter ? 1.0 : 0.0) << c.name;
        if (c.bytes[0] == 'S') {
            EXPECT_EQ(instrument->loaded, (std::vector<char>{9, 8, 7})) << c.name;
        }
    }

    // Saved and restored into a fresh instance, as a host reopens a project.
    ASSERT_EQ(effect->setParamNormalized(kBypass, 1.0), kResultOk);
    instrument->stateBlob = {'x', 'y'};
    MemoryStream saved;
    ASSERT_EQ(component()->getState(&saved), kResultOk);
    auto* reopened = new VST3WrapperEffect(&FakeInstrument::create);
    ASSERT_EQ(reopened->initialize(&host), kResultOk);
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(static_cast<IComponent*>(reopened)->setState(&saved), kResultOk);
    EXPECT_EQ(reopened->getParamNormalized(kBypass), 1.0);
    reopened->terminate();
    reopened->release();
}

// A stream that takes nothing: every write fails.
class FullStream : public IBStream {
public:
    VST3TEST_STACK_UNKNOWN(IBStream)
    tresult PLUGIN_API read(void*, int32, int32* got) override {
        if (got)
            *got = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void*, int32, int32* put) override {
        if (put)
            *put = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek(int64, int32, int64* result) override {
        if (result)
            *result = 0;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos)
            *pos = 0;
        return kResultOk;
    }
};

TEST_F(Vst3Effect, FailedWriteIsAFailure) {
    instrument->stateBlob = {'a', 'b'};
    FullStream full;
    EXPECT_EQ(component()->getState(&full), kResultFalse);
    EXPECT_EQ(component()->getState(nullptr), kResultFalse);
    EXPECT_EQ(component()->setState(nullptr), kResultFalse);
}

TEST(Vst3EffectLifecycle, ParameterEditsReachTheHandlerOnlyWithOne) {
    auto* effect = new VST3WrapperEffect(&FakeInstrument::create);
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    FakeInstrument* instrument = FakeInstrument::last;
    int32_t index = 2;
    // Without a component handler the edit has nowhere to go, but is answered.
    EXPECT_EQ(instrument->callHost(HOST_BEGIN_EDIT, "", &index, 4, 5), 1);
    EXPECT_EQ(instrument->callHost(HOST_BEGIN_EDIT, "", &index, 2, 5), 0);
    RecordingHandler handler;
    effect->setComponentHandler(&handler);
    EXPECT_EQ(instrument->callHost(HOST_BEGIN_EDIT, "", &index, 4, 5), 1);
    EXPECT_EQ(instrument->callHost(HOST_END_EDIT, "", &index, 4, 5), 1);
    EXPECT_EQ(handler.begun, std::vector<ParamID>{2});
    EXPECT_EQ(handler.ended, std::vector<ParamID>{2});
    TimeInfo info{};
    EXPECT_EQ(instrument->callHost(HOST_GET_TIME_INFO, "", &info, 100, EXT_WRITE), 0);
    effect->guiDirty = 0;
    EXPECT_EQ(instrument->callHost(HOST_STATE_CHANGED, nullptr, nullptr, 0, 4), 1);
    EXPECT_EQ(effect->guiDirty, 1);
    effect->terminate();
    EXPECT_EQ(FakeInstrument::last, nullptr); // released by terminate
    effect->release();
}

} // namespace

namespace {

TEST(Vst3EffectLifecycle, TwoMidiInputs) {
    FakeInstrument::midiInputsOfNext = 2;
    auto* effect = new VST3WrapperEffect(&FakeInstrument::create);
    tresult initialized = effect->initialize(nullptr);
    FakeInstrument::midiInputsOfNext = 1;
    ASSERT_EQ(initialized, kResultOk);
    FakeInstrument* instrument = FakeInstrument::last;

    ASSERT_EQ(effect->getBusCount(kEvent, kInput), 2);
    BusInfo bus{};
    effect->getBusInfo(kEvent, kInput, 1, bus);
    EXPECT_EQ(text(bus.name), "MIDI In 2");
    ASSERT_EQ(effect->getParameterCount(), N + 2 * 2080 + 1);
    ParameterInfo info{};
    effect->getParameterInfo(N + 2080 + 131, info);
    EXPECT_EQ(text(info.title), "Dummy 2-2-1");
    effect->getParameterInfo(N + 4160, info);
    EXPECT_EQ(text(info.title), "Bypass");
    ParamID id = 0;
    EXPECT_EQ(effect->getMidiControllerAssignment(1, 0, 7, id), kResultOk);
    EXPECT_EQ(id, static_cast<ParamID>(N + 2080 + 7));

    // A controller of the second input reaches the instrument on port 1.
    ParameterChanges changes;
    changes.add(N + 2080 + 130 + 1, 4, 1.0); // bus 2, channel 2, modulation wheel
    ProcessData data;
    data.inputParameterChanges = &changes;
    effect->process(data);
    ASSERT_EQ(instrument->midi.size(), 1u);
    EXPECT_EQ(instrument->midi[0].port, 1u);
    EXPECT_EQ(instrument->midi[0].bytes[0], 0xB1);
    EXPECT_EQ(instrument->midi[0].bytes[1], 1);
    EXPECT_EQ(instrument->midi[0].bytes[2], 127);

    effect->terminate();
    effect->release();
}

} // namespace
