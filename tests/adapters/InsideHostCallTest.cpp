// The mark the adapters put on a thread inside a host's own call: it is that thread's alone,
// survives nesting, and a thread that finds no free slot goes unmarked (its changes are
// reported, never lost).
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "adapters/common/InsideHostCall.h"

using namespace tinelo;

namespace {

bool askedElsewhere(const InsideHostCall& inside) {
    bool marked = true;
    std::thread([&] { marked = inside.onThisThread(); }).join();
    return marked;
}

TEST(InsideHostCall, MarksOnlyTheMarkingThreadUntilTheOutermostMarkEnds) {
    InsideHostCall inside;
    EXPECT_FALSE(inside.onThisThread());
    {
        const InsideHostCall::Mark outer(inside);
        EXPECT_TRUE(inside.onThisThread());
        EXPECT_FALSE(askedElsewhere(inside));
        {
            const InsideHostCall::Mark inner(inside);
            EXPECT_TRUE(inside.onThisThread());
        }
        EXPECT_TRUE(inside.onThisThread());
    }
    EXPECT_FALSE(inside.onThisThread());
}

TEST(InsideHostCall, AThreadBeyondTheSlotsGoesUnmarkedAndTheSlotsComeFreeAgain) {
    InsideHostCall inside;
    std::latch allInside(InsideHostCall::kSlots);
    std::latch leave(1);
    std::atomic<int> marked{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < InsideHostCall::kSlots; ++i)
        threads.emplace_back([&] {
            const InsideHostCall::Mark mark(inside);
            marked += inside.onThisThread();
            allInside.count_down();
            leave.wait();
        });
    allInside.wait();
    EXPECT_EQ(marked.load(), InsideHostCall::kSlots);
    {
        const InsideHostCall::Mark mark(inside);
        EXPECT_FALSE(inside.onThisThread());
    }
    leave.count_down();
    for (std::thread& thread : threads)
        thread.join();
    const InsideHostCall::Mark mark(inside);
    EXPECT_TRUE(inside.onThisThread());
}

} // namespace
