// What a full MIDI queue gives way to: a controller value stands in for the waiting value of
// its controller only where nothing audible lies between, notes win over controllers, note-offs
// over note-ons, and a note-off goes with its dropped note-on only when it would release nothing.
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

// Each case pushes exactly this many events, so every later push meets a full queue.
constexpr std::int32_t kFull = MidiQueue::kCapacity;

// The queue's events in the order they apply, with a run of equal ones shown once with its
// length ("90:9=100 x2046").
std::string contents(MidiQueue& queue) {
    // The queue is sorted first so that the text follows applied order rather than push order.
    // Runs of identical words collapse into one word and a count.
    queue.sortByOffset();
    std::string text;
    std::string previous;
    int run = 0;
    auto flush = [&] {
        if (run == 0)
            return;
        // Words are separated by single spaces, with none before the first.
        text += (text.empty() ? "" : " ") + previous;
        if (run > 1)
            text += " x" + std::to_string(run);
    };
    for (std::int32_t i = 0; i < queue.size(); ++i) {
        char word[24];
        const MidiEvent& e = queue[i];
        // The status byte is printed in hex and both data bytes in decimal, for example "b0:1=45".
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

// Builds a control change: status 0xB0 with the channel in its low four bits.
MidiEvent controller(std::int32_t offset, std::uint8_t channel, std::uint8_t number,
                     std::uint8_t value) {
    return midiEvent(offset, static_cast<std::uint8_t>(0xB0 | channel), number, value);
}

// 2,048 different keys: channel i / 128, key i % 128.
MidiEvent spreadNoteOn(int i) {
    // With i below 2048, the channel is 0 to 15 and the key 0 to 127, so no two filler note-ons
    // share a channel and key. For example, i = 2046 gives 9f:126.
    return midiEvent(0, static_cast<std::uint8_t>(0x90 | (i / 128)),
                     static_cast<std::uint8_t>(i % 128), 100);
}

// Moving filler to port 1 keeps its note-ons from matching the port-0 events pushed later.
MidiEvent onPort(MidiEvent event, std::uint32_t port) {
    event.port = port;
    return event;
}

// Events in applied are pushed and marked applied by blockApplied before the fill. They count as
// sounding, not as waiting in the queue.
struct Case {
    const char* name;
    std::function<MidiEvent(int i)> fill; // the first kFull events
    std::vector<MidiEvent> then;          // pushed into the full queue, in order
    std::vector<bool> taken;              // what push answered for each
    const char* contents;                 // how the queue ends, in applied order
    std::uint64_t dropped;
    std::vector<MidiEvent> applied = {}; // a block applied before the fill
};

TEST(MidiQueue, AFullQueueGivesWayWhereNothingAudibleIsLost) {
    // Trace of the note-off case with spreadNoteOn: noteOff(0,5) takes the place of the latest
    // note-on, 9f:127. The 0x8F note-off for key 127 would then release nothing, so it is refused.
    // noteOff(0,0) removes 9f:126. That gives three drops, ending with 9f:125.
    const Case cases[] = {
        {"pitch-bend points, then a note-off: a replaced point gives way, the last stays",
         [](int i) { return midiEvent(i / 4, 0xE0, 0, static_cast<std::uint8_t>(i % 128)); },
         {noteOff(600, 60)},
         {true},
         "e0:0=125 e0:0=127 80:60=0",
         1},
        {"a later value takes its own controller's place",
         [](int i) { return controller(i / 4, 0, 1, static_cast<std::uint8_t>(i % 100)); },
         {controller(600, 0, 1, 99), controller(600, 0, 7, 1)},
         {true, true},
         "b0:1=45 b0:1=99 b0:7=1",
         2},
        {"a note event of its channel keeps two values apart",
         [](int i) { return i == 0 ? controller(0, 0, 1, 5) : noteOn(0, 9); },
         {controller(0, 0, 1, 6)},
         {false},
         "b0:1=5 90:9=100 x2047",
         1},
        {"note events of other channels do not",
         [](int i) { return i == 0 ? controller(0, 0, 1, 5) : midiEvent(0, 0x91, 9, 100); },
         {controller(0, 0, 1, 6)},
         {true},
         "91:9=100 x2047 b0:1=6",
         1},
        {"a pedal lifted and pressed again: both find a place among dense controllers",
         [](int i) { return controller(i / 8, 0, 1, static_cast<std::uint8_t>(i % 128)); },
         {controller(300, 0, 64, 0), midiEvent(305, 0xE0, 0, 64), controller(310, 0, 64, 127)},
         {true, true, true},
         "b0:1=127 b0:64=0 e0:0=64 b0:64=127",
         3},
        {"a pedal repeating its state adds nothing, even across notes, and gives way first",
         [](int i) {
             // The pushed 64=110 repeats the pressed state and is refused. The note-on then pushes
             // out 64=100, another repeat, which leaves 127 and 7=1 in place and gives two drops.
             const MidiEvent first[] = {controller(0, 0, 64, 127), controller(0, 0, 64, 100),
                                        controller(0, 0, 7, 1)};
             return i < 3 ? first[i] : noteOn(0, 9);
         },
         {controller(0, 0, 64, 110), noteOn(0, 5)},
         {false, true},
         "b0:64=127 b0:7=1 90:9=100 x2045 90:5=100",
         2},
        {"releases push out controllers before note-ons; note-ons push out controllers",
         [](int i) {
             // Note-ons on channel 0 between poly pressure of as many keys on channels 1 to 8.
             const auto key = static_cast<std::uint8_t>(i / 2 % 128);
             // Odd i gives poly pressure on channels 1 to 8 (0xA1 + i/256) and even i a note-on on
             // channel 0. All three pushes succeed by removing the three latest pressure values,
             // keys 125 to 127 on 0xA8.
             return i % 2 ? midiEvent(0, static_cast<std::uint8_t>(0xA1 + i / 256), key, 1)
                          : noteOn(0, key);
         },
         {noteOff(0, 7), noteOn(0, 8), noteOff(0, 9)},
         {true, true, true},
         "a8:124=1 90:125=100 90:126=100 90:127=100 80:7=0 90:8=100 80:9=0",
         3},
        {"note-offs take the latest note-on's place; its note-off then goes with it",
         spreadNoteOn,
         {noteOff(0, 5), midiEvent(0, 0x8F, 127, 0), noteOff(0, 0)},
         {true, false, true},
         "9f:125=100 80:5=0 80:0=0",
         3},
        {"a note-off taking its own note-on's place stays: other voices may need it",
         [](int i) { return noteOn(0, static_cast<std::uint8_t>(i == kFull - 1 ? 7 : 9)); },
         {noteOff(0, 7), noteOff(0, 9)},
         {true, true},
         "90:9=100 x2046 80:7=0 80:9=0",
         2},
        {"a note-on that does not fit takes its note-off with it; others still fit",
         [](int) { return noteOn(0, 9); },
         {noteOn(0, 1), noteOff(0, 1), noteOff(0, 2), noteOff(0, 1)},
         {false, false, true, true},
         "90:9=100 x2046 80:2=0 80:1=0",
         4},
        {"stacked notes: the note-off stays for the note-on of its key that waits",
         [](int i) { return i == 0 ? noteOn(0, 60) : onPort(spreadNoteOn(i), 1); },
         {noteOn(0, 60), noteOff(0, 60)},
         {false, true},
         "9f:126=100 80:60=0",
         2},
        {"stacked notes: and for one that sounds from an earlier block",
         [](int i) { return onPort(spreadNoteOn(i), 1); },
         {noteOn(0, 60), noteOff(0, 60)},
         {false, true},
         "9f:126=100 80:60=0",
         2,
         {noteOn(0, 60)}},
        {"a note-on takes the place of the latest controller value; none replaces across it",
         [](int i) {
             // Poly pressure fills every channel and key. The note-on removes af:127. The new
             // a0:0=2 is refused, because the note-on on channel 0 now sits between it and a0:0=1.
             return midiEvent(0, static_cast<std::uint8_t>(0xA0 | (i / 128)),
                              static_cast<std::uint8_t>(i % 128), 1);
         },
         {noteOn(0, 60), midiEvent(0, 0xA0, 0, 2)},
         {true, false},
         "af:126=1 90:60=100",
         2},
        {"system messages give way to notes, not to controller values",
         [](int) { return midiEvent(0, 0xF8, 0, 0); },
         {noteOn(0, 60), controller(0, 0, 64, 127)},
         {true, false},
         "f8:0=0 x2047 90:60=100",
         2},
        {"with nothing but releases waiting, a release is dropped",
         [](int i) {
             // A full queue of note-offs across all channels and keys leaves nothing that may give
             // way. Both the controller and the note-on are refused.
             return midiEvent(0, static_cast<std::uint8_t>(0x80 | (i / 128)),
                              static_cast<std::uint8_t>(i % 128), 0);
         },
         {controller(0, 0, 123, 0), noteOn(0, 60)},
         {false, false},
         "8f:127=0",
         2},
        {"an event earlier than one before it: nothing stands in across its time",
         [](int i) {
             // The first kFull-4 events are filler note-ons on channel 1. Next come controller 1
             // values at offsets 100, 101 and 102, then a note-on at 101 pushed last. Sorted, that
             // note-on falls between the values at 101 and 102, so the value 124 at 100 is what
             // gives way.
             if (i < kFull - 4)
                 return midiEvent(0, 0x91, static_cast<std::uint8_t>(i % 128), 100);
             if (i == kFull - 1)
                 return noteOn(101, 60); // out of order: between the values at 101 and 102
             return controller(100 + i - (kFull - 4), 0, 1, static_cast<std::uint8_t>(i % 128));
         },
         {controller(103, 0, 1, 1)},
         {true},
         "b0:1=125 90:60=100 b0:1=126 b0:1=1",
         1},
    };
    // Each case starts from an empty queue.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = std::make_unique<MidiQueue>();
        for (const MidiEvent& e : c.applied)
            ASSERT_TRUE(queue->push(e));
        // Called even when applied is empty, so that every fill begins right after a block
        // boundary.
        queue->blockApplied();
        for (int i = 0; i < kFull; ++i)
            ASSERT_TRUE(queue->push(c.fill(i)));
        // The fill alone must fit exactly, with no drop.
        ASSERT_EQ(queue->dropped(), 0u);
        // Compares the answer of each push against taken.
        for (size_t k = 0; k < c.then.size(); ++k)
            EXPECT_EQ(queue->push(c.then[k]), c.taken[k]) << k;
        // Full stays full: an accepted push always replaces one waiting event.
        EXPECT_EQ(queue->size(), kFull);
        const std::string text = contents(*queue);
        // The long runs of filler are checked by their ends.
        const std::string expected = c.contents;
        // Only the tail is compared, because the filler runs are long. When the text is shorter
        // than the expected tail, the whole text is compared.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), expected.size())), expected);
        // The count includes both refused pushes and events pushed out. In the second case, both
        // pushes succeed and two events are dropped.
        EXPECT_EQ(queue->dropped(), c.dropped);
    }
}

} // namespace
