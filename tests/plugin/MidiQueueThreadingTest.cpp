// A suspend on another thread while the host delivers events: the clear only asks, and the
// filling thread empties the queue at its next call. Whatever was delivered before a clear
// returned is gone then, and clears racing with pushes into a full queue never corrupt it.
// Built and run under ThreadSanitizer by CI.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "plugin/MidiQueue.h"
#include "tests/support/MidiEvents.h"

using namespace tinelo;

namespace {

TEST(MidiQueueThreading, AClearFromAnotherThreadTakesEverythingDeliveredBeforeIt) {
    auto queue = std::make_unique<MidiQueue>();
    std::atomic<std::uint32_t> delivered{0};   // the number of the last event pushed
    std::atomic<std::uint32_t> clearedUpTo{0}; // a clear came after this event was pushed
    std::atomic<bool> done{false};
    std::thread suspender([&] {
        while (!done.load(std::memory_order_relaxed)) {
            const std::uint32_t before = delivered.load(std::memory_order_acquire);
            queue->clear();
            clearedUpTo.store(before, std::memory_order_release);
            std::this_thread::yield();
        }
    });

    // Note-offs, each numbered by its port, fill the queue and then find no place: both
    // ways of taking an event race with the clears.
    std::uint32_t next = 1;
    int survivors = 0;
    for (int round = 0; round < 1500; ++round) {
        for (int k = 0; k < 3000; ++k) {
            MidiEvent event = noteOff(k % 64, 60);
            event.port = next;
            queue->push(event);
            delivered.store(next++, std::memory_order_release);
        }
        const std::uint32_t cleared = clearedUpTo.load(std::memory_order_acquire);
        queue->sortByOffset(); // the filling thread's next call
        ASSERT_LE(queue->size(), MidiQueue::kCapacity);
        for (std::int32_t i = 0; i < queue->size(); ++i)
            survivors += (*queue)[i].port <= cleared;
        if (round % 5 == 0)
            queue->blockApplied();
    }
    done = true;
    suspender.join();
    EXPECT_EQ(survivors, 0);
}

} // namespace
