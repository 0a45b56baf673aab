#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "tests/support/AnnouncedBlockSizes.h"
#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/Levels.h"
#include "tests/support/VstEventList.h"
#include "tests/vst3/FakeInstrument.h"

using namespace tinelo;

namespace {

constexpr int kBlock = 256;
constexpr int kBlocks = 6;
constexpr float kRate = 48000.0f;

using Stereo = std::array<std::vector<float>, 2>;

VstMidiEvent noteOn(int delta, int key, int velocity) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = delta;
    e.midiData[0] = static_cast<char>(0x90);
    e.midiData[1] = static_cast<char>(key);
    e.midiData[2] = static_cast<char>(velocity);
    return e;
}

// One long block as a host may deliver it: the notes handed over in two calls, the first
// `split` in the first, then one process call of either kind. Answers the allocations of the
// calls.
int deliverAndProcess(AEffect* effect, std::span<VstMidiEvent> notes, std::size_t split,
                      float** channels, VstInt32 frames, bool accumulating) {
    test::VstEventList first, rest;
    first.assign(notes.first(split));
    rest.assign(notes.subspan(split));
    return test::allocationsDuring([&] {
        dispatch(effect, effProcessEvents, 0, 0, first.get());
        dispatch(effect, effProcessEvents, 0, 0, rest.get());
        if (accumulating)
            effect->process(effect, nullptr, channels, frames);
        else
            effect->processReplacing(effect, nullptr, channels, frames);
    });
}

// The instrument on its own, driven as an adapter would.
Stereo renderDirectly() {
    PluginInterface* plugin = createPlugin();
    plugin->setSampleRate(kRate);
    plugin->setBlockSize(kBlock);
    plugin->resume();
    Stereo out{std::vector<float>(kBlock * kBlocks), std::vector<float>(kBlock * kBlocks)};
    for (int b = 0; b < kBlocks; ++b) {
        if (b == 0) {
            MidiEvent e{};
            e.frameOffset = 10;
            e.bytes[0] = 0x90;
            e.bytes[1] = 60;
            e.bytes[2] = 100;
            plugin->queueMidi(&e, 1);
        }
        float* channels[2] = {out[0].data() + b * kBlock, out[1].data() + b * kBlock};
        plugin->process(-1, nullptr, channels, 1, kBlock);
    }
    plugin->release();
    return out;
}

} // namespace

TEST(VST2Render, NotesThroughTheEffectMatchTheInstrumentDrivenDirectly) {
    FakeVstHost host;
    AEffect* effect = createVst2Effect(FakeVstHost::audioMaster);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, kRate);
    dispatch(effect, effSetBlockSize, 0, kBlock);
    dispatch(effect, effMainsChanged, 0, 1);
    dispatch(effect, effStartProcess);

    Stereo out{std::vector<float>(kBlock * kBlocks), std::vector<float>(kBlock * kBlocks)};
    for (int b = 0; b < kBlocks; ++b) {
        if (b == 0) {
            VstMidiEvent note = noteOn(10, 60, 100);
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&note);
            EXPECT_EQ(dispatch(effect, effProcessEvents, 0, 0, &events), 1);
        }
        float* channels[2] = {out[0].data() + b * kBlock, out[1].data() + b * kBlock};
        effect->processReplacing(effect, nullptr, channels, kBlock);
    }
    dispatch(effect, effClose);

    EXPECT_GT(test::energy(out[0]), 1e-6);
    EXPECT_GT(test::energy(out[1]), 1e-6);
    const Stereo direct = renderDirectly();
    EXPECT_EQ(out[0], direct[0]);
    EXPECT_EQ(out[1], direct[1]);
}

TEST(VST2Render, AccumulatingProcessAddsToTheHostOutput) {
    FakeVstHost host;
    AEffect* replacing = createVst2Effect(FakeVstHost::audioMaster);
    AEffect* accumulating = createVst2Effect(FakeVstHost::audioMaster);
    std::vector<float> a0(kBlock, 0.0f), a1(kBlock, 0.0f), b0(kBlock, 0.5f), b1(kBlock, 0.5f);
    for (AEffect* e : {replacing, accumulating}) {
        dispatch(e, effSetSampleRate, 0, 0, nullptr, kRate);
        dispatch(e, effSetBlockSize, 0, kBlock);
        VstMidiEvent note = noteOn(0, 64, 90);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&note);
        dispatch(e, effProcessEvents, 0, 0, &events); // no resume: the first block resumes itself
    }
    float* a[2] = {a0.data(), a1.data()};
    float* b[2] = {b0.data(), b1.data()};
    replacing->processReplacing(replacing, nullptr, a, kBlock);
    accumulating->process(accumulating, nullptr, b, kBlock);
    EXPECT_GT(test::energy(a0), 1e-6);
    for (int i = 0; i < kBlock; ++i) {
        EXPECT_FLOAT_EQ(b0[i], 0.5f + a0[i]);
        EXPECT_FLOAT_EQ(b1[i], 0.5f + a1[i]);
    }
    accumulating->process(accumulating, nullptr, b, 0); // zero frames: nothing written
    EXPECT_FLOAT_EQ(b0[0], 0.5f + a0[0]);
    dispatch(replacing, effClose);
    dispatch(accumulating, effClose);
}

TEST(VST2Render, HostTransportReachesTheInstrument) {
    FakeVstHost host;
    host.timeValid = true;
    host.time.sampleRate = kRate;
    host.time.samplePos = 4096.0;
    host.time.tempo = 87.5;
    host.time.flags = kVstTempoValid | kVstTransportPlaying;
    AEffect* effect = createVst2Effect(FakeVstHost::audioMaster);
    std::vector<float> l(64), r(64);
    float* out[2] = {l.data(), r.data()};
    effect->processReplacing(effect, nullptr, out, 64);
    EXPECT_EQ(host.lastTimeFilter, kVstTempoValid | kVstTransportPlaying);
    PluginInterface* plugin = static_cast<VST2WrapperEffect*>(effect->object)->getPlugin();
    EXPECT_EQ(plugin->getTempo(), 87.5);
    EXPECT_TRUE(plugin->isPlaying());
    EXPECT_TRUE(plugin->isActive());
    dispatch(effect, effClose);
}

// The audio thread allocates nothing. Its buffers are made at effSetBlockSize, and a request
// longer than the block size renders in pieces of it, each event in its own piece: what comes
// out is the instrument's, driven in blocks of that size. Both ways of processing, each from
// its first block on.
TEST(VST2Render, LongerRequestsRenderInBlockSizePiecesWithoutAllocating) {
    constexpr int kLong = 2 * kBlock + 100; // two whole pieces and a short one
    // The instrument alone in blocks of kBlock, with the events where the pieces put them.
    PluginInterface* direct = createPlugin();
    direct->setSampleRate(kRate);
    direct->setBlockSize(kBlock);
    direct->resume();
    Stereo expected{std::vector<float>(kLong), std::vector<float>(kLong)};
    for (int start = 0; start < kLong; start += kBlock) {
        for (int offset : {10, 300, 600}) {
            if (offset >= start && offset < start + kBlock) {
                MidiEvent e{};
                e.frameOffset = offset - start;
                e.bytes[0] = 0x90;
                e.bytes[1] = static_cast<std::uint8_t>(60 + offset / 100);
                e.bytes[2] = 100;
                direct->queueMidi(&e, 1);
            }
        }
        float* channels[2] = {expected[0].data() + start, expected[1].data() + start};
        direct->process(-1, nullptr, channels, 1, std::min(kBlock, kLong - start));
    }
    direct->release();

    FakeVstHost host;
    for (bool accumulating : {false, true}) {
        AEffect* effect = createVst2Effect(FakeVstHost::audioMaster);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, kRate);
        dispatch(effect, effSetBlockSize, 0, kBlock);
        dispatch(effect, effMainsChanged, 0, 1);
        VstMidiEvent notes[3] = {noteOn(10, 60, 100), noteOn(300, 63, 100), noteOn(600, 66, 100)};
        Stereo out{std::vector<float>(kLong, 0.25f), std::vector<float>(kLong, 0.25f)};
        float* channels[2] = {out[0].data(), out[1].data()};
        const int allocations = deliverAndProcess(effect, notes, 1, channels, kLong, accumulating);
        EXPECT_EQ(allocations, 0) << (accumulating ? "process" : "processReplacing");
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kLong; ++i)
                ASSERT_EQ(out[c][i], expected[c][i] + (accumulating ? 0.25f : 0.0f))
                    << c << " " << i << (accumulating ? " process" : " processReplacing");
        dispatch(effect, effClose);
    }
}

namespace {

// Where each piece an instrument renders starts (the host's position is 0) and how many
// events it has been given so far, the piece's own included.
struct Piece {
    std::int64_t start;
    std::size_t eventsSoFar;
    bool operator==(const Piece&) const = default;
};
std::vector<Piece> pieces;

void recordPiece(vst3test::FakeInstrument& instrument) {
    pieces.push_back({instrument.lastPosition, instrument.midi.size()});
}

} // namespace

// A host may announce any block size. The effect answers with buffers of a sane length (one
// for none), made at once, and a request longer than they hold renders in pieces of their
// length, each event in the piece it falls in, without allocating; both ways of processing.
TEST(VST2Render, AnyAnnouncedBlockSizeGivesSaneBuffersAndPiecesOfTheirLength) {
    for (const test::AnnouncedBlockSize& c : test::kAnnouncedBlockSizes) {
        for (bool accumulating : {false, true}) {
            SCOPED_TRACE(testing::Message() << "announced " << c.announced
                                            << (accumulating ? ", process" : ", processReplacing"));
            FakeVstHost host;
            host.timeValid = true; // at position 0: each piece is told where it starts
            host.calls.reserve(64);
            auto* instrument =
                static_cast<vst3test::FakeInstrument*>(vst3test::FakeInstrument::create());
            AEffect* effect =
                (new VST2WrapperEffect(FakeVstHost::audioMaster, instrument))->getAeffect();
            dispatch(effect, effSetBlockSize, 0, c.announced);
            dispatch(effect, effMainsChanged, 0, 1);
            instrument->duringProcess = recordPiece;
            pieces.clear();
            pieces.reserve(8);

            const VstInt32 frames = 2 * c.buffers + 100;
            VstMidiEvent notes[4] = {noteOn(0, 60, 100), noteOn(c.buffers - 1, 61, 100),
                                     noteOn(c.buffers, 62, 100), noteOn(frames - 1, 63, 100)};
            std::vector<float> left(frames), right(frames);
            float* channels[2] = {left.data(), right.data()};
            const int allocations =
                deliverAndProcess(effect, notes, 2, channels, frames, accumulating);
            EXPECT_EQ(allocations, 0);
            const std::vector<Piece> expected = {{0, 2}, {c.buffers, 3}, {2 * c.buffers, 4}};
            ASSERT_EQ(pieces, expected);
            std::vector<std::int32_t> offsets;
            for (const MidiEvent& e : instrument->midi)
                offsets.push_back(e.frameOffset);
            EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, c.buffers - 1, 0, 99}));
            EXPECT_EQ(left[frames - 1], 0.5f); // the last piece reached the end
            dispatch(effect, effClose);
        }
    }
}
