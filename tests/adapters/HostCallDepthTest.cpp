// The mark the adapters put on a thread inside a host's own call: it is that thread's alone,
// survives nesting, and a thread that finds no free slot goes unmarked (its changes are
// reported, never lost).
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "adapters/common/HostCallDepth.h"

using namespace tinelo;

namespace {

bool askedElsewhere(const HostCallDepth& depth) {
    bool marked = true;
    std::thread([&] { marked = depth.onThisThread(); }).join();
    return marked;
}

TEST(HostCallDepth, MarksOnlyTheRaisingThreadUntilTheOutermostRaiseEnds) {
    HostCallDepth depth;
    EXPECT_FALSE(depth.onThisThread());
    {
        const HostCallDepth::Raise outer(depth);
        EXPECT_TRUE(depth.onThisThread());
        EXPECT_FALSE(askedElsewhere(depth));
        {
            const HostCallDepth::Raise inner(depth);
            EXPECT_TRUE(depth.onThisThread());
        }
        EXPECT_TRUE(depth.onThisThread());
    }
    EXPECT_FALSE(depth.onThisThread());
}

TEST(HostCallDepth, AThreadBeyondTheSlotsGoesUnmarkedAndTheSlotsComeFreeAgain) {
    HostCallDepth depth;
    std::latch allInside(HostCallDepth::kSlots);
    std::latch leave(1);
    std::atomic<int> marked{0};
    std::vector<std::thread> inside;
    for (int i = 0; i < HostCallDepth::kSlots; ++i)
        inside.emplace_back([&] {
            const HostCallDepth::Raise raise(depth);
            marked += depth.onThisThread();
            allInside.count_down();
            leave.wait();
        });
    allInside.wait();
    EXPECT_EQ(marked.load(), HostCallDepth::kSlots);
    {
        const HostCallDepth::Raise raise(depth);
        EXPECT_FALSE(depth.onThisThread());
    }
    leave.count_down();
    for (std::thread& thread : inside)
        thread.join();
    const HostCallDepth::Raise raise(depth);
    EXPECT_TRUE(depth.onThisThread());
}

} // namespace
