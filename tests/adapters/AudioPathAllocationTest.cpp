// The audio path allocates nothing, through every way into it: the instrument driven directly
// and each adapter as its host drives it, from the first block after activation on. The phrase
// strikes more notes than there are voices, holds and lifts the pedal, sends the all-notes-off,
// bends the pitch, changes the parameters that make the chain recompute on the audio thread,
// wakes the reverb from silence, comes in blocks shorter and longer than announced, and once
// with more events than the queue holds. The instrument's state loads and its size query
// allocate nothing either.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/AdapterEntries.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/MidiEvents.h"

using namespace tinelo;
using namespace tinelo::test;

namespace {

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
    // More than the queue holds: values of 2,048 controllers and of one, notes stacked on one
    // key, the pedal lifted and pressed again: the full queue gives way.
    Block flood{kBlock, {}, {}};
    for (int i = 0; i < 2048; ++i)
        flood.events.push_back(midiEvent(i / 16, 0xB0, static_cast<std::uint8_t>(i % 64),
                                         static_cast<std::uint8_t>(i / 64)));
    for (int i = 0; i < 512; ++i) {
        flood.events.push_back(midiEvent(128 + i / 8, 0xE0, 0, static_cast<std::uint8_t>(i % 128)));
        flood.events.push_back(
            midiEvent(128 + i / 8, 0x90, static_cast<std::uint8_t>(40 + i % 3), 90));
    }
    flood.events.push_back(midiEvent(200, 0xB0, 64, 0));
    flood.events.push_back(midiEvent(201, 0x80, 40, 0));
    flood.events.push_back(midiEvent(210, 0xB0, 64, 127));
    blocks.push_back(flood);
    blocks.push_back({kBlock, {}, {}});
    return blocks;
}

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
