// A host's dense automation of MIDI controllers never crowds out what is heard: through every
// adapter, a block with thousands of controller values still lets its note-off release a note,
// its note-on start one and a pedal lifted and pressed again release the notes the pedal held,
// without allocating.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tests/support/AdapterEntries.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/MidiEvents.h"

using namespace tinelo;
using namespace tinelo::test;

namespace {

constexpr int kBlocksASecond = static_cast<int>(kRate) / kBlock;

// 2,048 values of each of the controllers, spread evenly over a block.
std::vector<MidiEvent> denseValues(std::initializer_list<std::uint8_t> statusAndNumber) {
    std::vector<MidiEvent> events;
    for (int i = 0; i < 2048; ++i)
        for (auto controller : statusAndNumber) {
            const auto value = static_cast<std::uint8_t>(i % 128);
            events.push_back(controller == 0xE0 ? midiEvent(i / 8, 0xE0, value, 64)
                                                : midiEvent(i / 8, 0xB0, controller, value));
        }
    return events;
}

struct Performance {
    std::vector<Block> blocks;
    std::vector<int> dense; // the blocks whose rendering must not allocate
};

// Renders a performance; answers the left channel.
std::vector<float> perform(Entry& entry, const Performance& performance, const char* name) {
    std::vector<float> left;
    for (std::size_t b = 0; b < performance.blocks.size(); ++b) {
        entry.ready(performance.blocks[b]);
        const int allocations = allocationsDuring([&] { entry.render(); });
        const bool dense = std::find(performance.dense.begin(), performance.dense.end(), b) !=
                           performance.dense.end();
        if (dense) {
            EXPECT_EQ(allocations, 0) << name << ", block " << b;
        }
        left.insert(left.end(), entry.left().begin(), entry.left().end());
    }
    return left;
}

// A note released among 2,048 pitch-bend points and 2,048 mod-wheel values, then a note
// started among as many.
Performance noteOffThenNoteOn(int off, int on) {
    Performance p{std::vector<Block>(on + 2, Block{kBlock, {}, {}}), {off, on}};
    p.blocks[0].events = {noteOn(0, 60)};
    for (int b : {off, on})
        p.blocks[b].events = denseValues({0xE0, 1});
    p.blocks[off].events.push_back(noteOff(128, 60));
    p.blocks[on].events.push_back(noteOn(128, 64));
    return p;
}

// A chord held by the pedal, then a block of dense controllers in which the pedal is lifted at
// `lift` and pressed again 10 frames later: the lift releases the chord. The pedal's values
// come first in the block's list, as a VST 3 host may list its queues.
Performance rePedal(int lift) {
    Performance p{std::vector<Block>(3 * kBlocksASecond, Block{kBlock, {}, {}}), {20}};
    p.blocks[0].events = {midiEvent(0, 0xB0, 64, 127), noteOn(0, 60), noteOn(0, 64), noteOn(0, 67)};
    p.blocks[10].events = {noteOff(0, 60), noteOff(0, 64), noteOff(0, 67)};
    std::vector<MidiEvent>& dense = p.blocks[20].events;
    dense = {midiEvent(lift, 0xB0, 64, 0), midiEvent(lift + 10, 0xB0, 64, 127)};
    const std::vector<MidiEvent> values = denseValues({1, 0xE0});
    dense.insert(dense.end(), values.begin(), values.end());
    return p;
}

TEST(DenseControllers, NeverCrowdOutNotesOrThePedalThroughAnyAdapter) {
    struct Adapter {
        const char* name;
        std::unique_ptr<Entry> (*make)();
    };
    const Adapter adapters[] = {
        {"VST 2", [] { return std::unique_ptr<Entry>(new Vst2Entry(true)); }},
        {"VST 3", [] { return std::unique_ptr<Entry>(new Vst3Entry); }},
        {"Audio Unit", [] { return std::unique_ptr<Entry>(new AudioUnitEntry); }},
    };
    constexpr int kOff = 20, kOn = kOff + 2 * kBlocksASecond;
    const std::size_t offAt = kOff * kBlock + 128, onAt = kOn * kBlock;
    for (const Adapter& adapter : adapters) {
        SCOPED_TRACE(adapter.name);
        {
            std::unique_ptr<Entry> entry = adapter.make();
            const std::vector<float> left =
                perform(*entry, noteOffThenNoteOn(kOff, kOn), adapter.name);
            const double released = ringSeconds(left, offAt, onAt, kRate);
            EXPECT_LT(released, 1.5) << "seconds from the note-off to -80 dBFS";
            EXPECT_GT(released, 0.2);
            EXPECT_GT(peak(std::span(left).subspan(onAt, 2 * kBlock)), 0.05f)
                << "the note-on among the values";
        }
        for (int lift : {0, 100, 245}) {
            SCOPED_TRACE(lift);
            std::unique_ptr<Entry> entry = adapter.make();
            const std::vector<float> left = perform(*entry, rePedal(lift), adapter.name);
            const std::size_t liftAt = 20 * kBlock + lift;
            EXPECT_GT(peak(std::span(left).subspan(liftAt - kBlock, kBlock)), 0.05f)
                << "the chord rings under the pedal";
            EXPECT_LT(peak(std::span(left).subspan(liftAt + kBlocksASecond * kBlock,
                                                   kBlocksASecond * kBlock / 2)),
                      1e-3f)
                << "1 to 1.5 s after the lift";
        }
    }
}

} // namespace
