// What a full MIDI queue gives way to: controller values are replaced by later ones, notes
// win over controllers, note-offs over note-ons, and a note-off goes with its dropped note-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestEngine.h"
#include "plugin/MidiQueue.h"

using namespace tinelo;

namespace {

constexpr std::int32_t kFull = MidiQueue::kCapacity;

// The queue's events, with a run of equal ones shown once with its length ("90:9 x2046").
std::string contents(const MidiQueue& queue) {
    std::string text;
    std::string previous;
    int run = 0;
    auto flush = [&] {
        if (run == 0)
            return;
        text += (text.empty() ? "" : " ") + previous;
        if (run > 1)
            text += " x" + std::to_string(run);
    };
    for (std::int32_t i = 0; i < queue.size(); ++i) {
        char word[16];
        const MidiEvent& e = queue[i];
        std::snprintf(word, sizeof word, "%x:%d=%d", e.bytes[0], e.bytes[1], e.bytes[2]);
        if (word == previous) {
            ++run;
            continue;
        }
        flush();
        previous = word;
        run = 1;
    }
    flush();
    return text;
}

struct Case {
    const char* name;
    std::function<MidiEvent(int i)> fill; // the first kFull events
    std::vector<MidiEvent> then;          // pushed into the full queue, in order
    std::vector<bool> taken;              // what push answered for each
    const char* contents;                 // the queue afterwards
    std::uint64_t dropped;
};

TEST(MidiQueue, AFullQueueGivesWayWhereNothingAudibleIsLost) {
    const Case cases[] = {
        {"pitch-bend points before a note-off: the last value stays",
         [](int i) { return midiEvent(i / 4, 0xE0, 0, static_cast<std::uint8_t>(i % 128)); },
         {noteOff(300, 60)},
         {true},
         "e0:0=127 80:60=0",
         kFull - 1},
        {"mod wheel on two channels, then notes",
         [](int i) {
             return midiEvent(0, static_cast<std::uint8_t>(0xB0 | (i % 2)), 1,
                              static_cast<std::uint8_t>(i % 100));
         },
         {noteOn(0, 60), midiEvent(0, 0xB0, 1, 5), noteOff(0, 60)},
         {true, true, true},
         "b0:1=46 b1:1=47 90:60=100 b0:1=5 80:60=0",
         kFull - 2},
        {"note-offs take the latest note-on's place; its own note-off goes with it",
         [](int i) {
             return midiEvent(0, static_cast<std::uint8_t>(0x90 | (i / 128)),
                              static_cast<std::uint8_t>(i % 128), 100);
         },
         {noteOff(0, 5), midiEvent(0, 0x8F, 127, 0), noteOff(0, 0)},
         {true, false, true},
         "9f:125=100 80:5=0 80:0=0",
         3},
        {"a note-off taking its own note-on's place goes with it",
         [](int i) { return noteOn(0, static_cast<std::uint8_t>(i == kFull - 1 ? 7 : 9)); },
         {noteOff(0, 7), noteOff(0, 9)},
         {false, true},
         "90:9=100 x2047 80:9=0",
         2},
        {"a note-on that does not fit takes its note-off with it; others still fit",
         [](int) { return noteOn(0, 9); },
         {noteOn(0, 1), noteOff(0, 1), noteOff(0, 2), noteOff(0, 1)},
         {false, false, true, true},
         "90:9=100 x2046 80:2=0 80:1=0",
         4},
        {"a note-on takes the place of the latest controller value",
         [](int i) {
             return midiEvent(0, static_cast<std::uint8_t>(0xA0 | (i / 128)),
                              static_cast<std::uint8_t>(i % 128), 1);
         },
         {noteOn(0, 60), midiEvent(0, 0xA0, 0, 2)},
         {true, true},
         "af:126=1 90:60=100 a0:0=2",
         2},
        {"system messages give way to notes, not to controller values",
         [](int) { return midiEvent(0, 0xF8, 0, 0); },
         {noteOn(0, 60), midiEvent(0, 0xB0, 64, 127)},
         {true, false},
         "f8:0=0 x2047 90:60=100",
         2},
        {"with nothing but releases waiting, a release is dropped",
         [](int i) {
             return midiEvent(0, static_cast<std::uint8_t>(0x80 | (i / 128)),
                              static_cast<std::uint8_t>(i % 128), 0);
         },
         {midiEvent(0, 0xB0, 123, 0), noteOn(0, 60)},
         {false, false},
         "8f:127=0",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = std::make_unique<MidiQueue>();
        for (int i = 0; i < kFull; ++i)
            ASSERT_TRUE(queue->push(c.fill(i)));
        ASSERT_EQ(queue->dropped(), 0u);
        for (size_t k = 0; k < c.then.size(); ++k)
            EXPECT_EQ(queue->push(c.then[k]), c.taken[k]) << k;
        const std::string text = contents(*queue);
        // The long runs of filler are checked by their ends.
        const std::string expected = c.contents;
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), expected.size())), expected);
        EXPECT_EQ(queue->dropped(), c.dropped);
        EXPECT_LE(queue->size(), kFull);
    }
}

} // namespace
