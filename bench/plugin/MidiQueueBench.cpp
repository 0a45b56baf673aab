// What delivering a host's events into the MIDI queue costs a block, per event: the same
// streams into a queue that fills up and gives way, and into one emptied before it fills
// (every 1,024 events), whose cost is the yardstick. The queue's cost when full must stay
// within a small factor of that, whatever the stream.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/MidiQueue.h"
#include "tests/support/MidiEvents.h"

using namespace tinelo;

namespace {

// 4,000 note events and 8,192 controller values (mod wheel and pitch bend) over a block of
// 4,096 frames, in order.
std::vector<MidiEvent> notesAmongControllers() {
    std::vector<MidiEvent> events;
    for (int i = 0; i < 8192; ++i) {
        const auto value = static_cast<std::uint8_t>(i % 128);
        events.push_back(i % 2 ? midiEvent(i / 2, 0xE0, 0, value)
                               : midiEvent(i / 2, 0xB0, 1, value));
        if (i % 4 == 0 && i / 4 < 2000) {
            const auto key = static_cast<std::uint8_t>(36 + i / 4 % 48);
            events.push_back(midiEvent(i / 2, 0x90, key, 100));
            events.push_back(midiEvent(i / 2 + 1, 0x80, key, 0));
        }
    }
    return events;
}

// 2,048 note-ons, then 100,000 values of one controller.
std::vector<MidiEvent> controllersAfterNotes() {
    std::vector<MidiEvent> events;
    for (int i = 0; i < 2048; ++i)
        events.push_back(midiEvent(0, static_cast<std::uint8_t>(0x90 | (i / 128)),
                                   static_cast<std::uint8_t>(i % 128), 100));
    for (int i = 0; i < 100000; ++i)
        events.push_back(midiEvent(1 + i / 32, 0xB0, 1, static_cast<std::uint8_t>(i % 128)));
    return events;
}

// 8,192 pitch-bend points and a note-off.
std::vector<MidiEvent> denseBend() {
    std::vector<MidiEvent> events;
    for (int i = 0; i < 8192; ++i)
        events.push_back(midiEvent(i / 16, 0xE0, 0, static_cast<std::uint8_t>(i % 128)));
    events.push_back(midiEvent(512, 0x80, 60, 0));
    return events;
}

void deliver(benchmark::State& state, const std::vector<MidiEvent>& events) {
    auto queue = std::make_unique<MidiQueue>();
    const bool roomy = state.range(0) == 0;
    for (auto _ : state) {
        std::int32_t sinceEmpty = 0;
        for (const MidiEvent& e : events) {
            if (roomy && ++sinceEmpty == 1024) {
                queue->blockApplied();
                sinceEmpty = 0;
            }
            benchmark::DoNotOptimize(queue->push(e));
        }
        queue->blockApplied();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.size()));
    // Seconds per event, shown with its prefix (n for nanoseconds).
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(state.iterations() * events.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DeliverNotesAmongControllers(benchmark::State& state) {
    static const std::vector<MidiEvent> events = notesAmongControllers();
    deliver(state, events);
}
BENCHMARK(BM_DeliverNotesAmongControllers)->ArgName("full")->Arg(0)->Arg(1);

void BM_DeliverControllersAfterNotes(benchmark::State& state) {
    static const std::vector<MidiEvent> events = controllersAfterNotes();
    deliver(state, events);
}
BENCHMARK(BM_DeliverControllersAfterNotes)->ArgName("full")->Arg(0)->Arg(1);

void BM_DeliverDenseBend(benchmark::State& state) {
    static const std::vector<MidiEvent> events = denseBend();
    deliver(state, events);
}
BENCHMARK(BM_DeliverDenseBend)->ArgName("full")->Arg(0)->Arg(1);

} // namespace
