// libFuzzer target for the MIDI queue that every host's events go through: runs of events of
// any kind, order and number (past what it holds), with sorts, applied and passed-by blocks
// and clears between. It checks what the queue promises: every event taken in is either
// waiting or counted as dropped, a note-off of another port is dropped only when nothing but
// releases waits, a sort puts the events in offset order, and a passed-by block's events
// wait before the next block's.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "plugin/MidiEventKinds.h"
#include "plugin/MidiQueue.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using tinelo::MidiEvent;
using tinelo::MidiQueue;
using tinelo::fuzz::FuzzInput;

void check(bool holds) {
    if (!holds)
        std::abort();
}

bool onlyReleasesWait(const MidiQueue& queue) {
    for (std::int32_t i = 0; i < queue.size(); ++i)
        if (tinelo::midi::kindOf(queue[i]) != tinelo::midi::Kind::Release)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    static auto queue = std::make_unique<MidiQueue>();
    queue->blockApplied();
    std::uint64_t waiting = 0; // events taken in since the queue was last emptied
    std::uint64_t droppedBefore = queue->dropped();
    const auto emptied = [&] {
        waiting = 0;
        droppedBefore = queue->dropped();
    };
    for (int op = 0; op < 64 && !in.empty(); ++op) {
        const uint8_t choice = in.byte();
        switch (choice % 8) {
        case 4: {
            queue->sortByOffset();
            for (std::int32_t i = 1; i < queue->size(); ++i)
                check((*queue)[i - 1].frameOffset <= (*queue)[i].frameOffset);
            break;
        }
        case 5:
            queue->blockApplied();
            emptied();
            break;
        case 6:
            queue->holdOver();
            for (std::int32_t i = 0; i < queue->size(); ++i)
                check((*queue)[i].frameOffset == INT_MIN);
            break;
        case 7:
            queue->clear();
            check(queue->size() == 0);
            queue->sortByOffset(); // the next call empties it
            emptied();
            break;
        default: {
            // A run of events from one pattern: each step moves the bytes and the offset.
            MidiEvent event{};
            event.bytes[0] = in.byte();
            event.bytes[1] = in.byte() & 127;
            event.bytes[2] = in.byte() & 127;
            event.port = choice & 0x80 ? in.byte() % 3 : 0;
            event.frameOffset = choice & 0x40 ? static_cast<int32_t>(in.word()) : in.byte();
            const int step1 = static_cast<int8_t>(in.byte()), step2 = in.byte() % 3;
            const int stepOffset = static_cast<int8_t>(in.byte()) % 4;
            const int count = 1 + in.byte() * (choice & 0x20 ? 16 : 1);
            for (int n = 0; n < count; ++n) {
                const bool taken = queue->push(event);
                ++waiting;
                if (!taken && event.port != 0 && tinelo::midi::isNoteOff(event))
                    check(onlyReleasesWait(*queue));
                event.bytes[1] = static_cast<uint8_t>((event.bytes[1] + step1) & 127);
                event.bytes[2] = static_cast<uint8_t>((event.bytes[2] + step2) & 127);
                if (event.frameOffset < INT_MAX - 4 && event.frameOffset > INT_MIN + 4)
                    event.frameOffset += stepOffset;
            }
            break;
        }
        }
        check(queue->size() <= MidiQueue::kCapacity);
        check(static_cast<std::uint64_t>(queue->size()) ==
              waiting - (queue->dropped() - droppedBefore));
    }
    return 0;
}
