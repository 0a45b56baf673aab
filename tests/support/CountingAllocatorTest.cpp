// The allocation count that the "allocates nothing" tests rely on: every way of allocating
// counts once, frees count nothing, and other threads' allocations count while the work runs.
// Built in every tree, the sanitizer trees included, whose runtimes own the allocator.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

#include "tests/support/CountingAllocator.h"

namespace tinelo::test {
namespace {

// Over-aligned like the engine's vector lanes: operator new takes its aligned forms.
struct alignas(64) Lanes {
    float lane[16];
};

// Each allocation is stored here before it is freed, so the compiler cannot leave it out; one
// for each thread.
thread_local void* volatile kept = nullptr;

template <typename T>
T* keep(T* block) {
    kept = block;
    return block;
}

void freeKept() {
    std::free(kept);
}

TEST(CountingAllocator, EveryFormOfAllocationCountsOnce) {
    struct Case {
        const char* form;
        std::function<void()> allocate;
    };
    const Case cases[] = {
        {"new", [] { delete keep(new int(1)); }},
        {"new[]", [] { delete[] keep(new int[3]); }},
        {"new nothrow", [] { delete keep(new (std::nothrow) int(1)); }},
        {"new[] nothrow", [] { delete[] keep(new (std::nothrow) int[3]); }},
        {"aligned new", [] { delete keep(new Lanes); }},
        {"aligned new[]", [] { delete[] keep(new Lanes[2]); }},
        {"aligned new nothrow", [] { delete keep(new (std::nothrow) Lanes); }},
        {"aligned new[] nothrow", [] { delete[] keep(new (std::nothrow) Lanes[2]); }},
        {"operator new", [] { ::operator delete(keep(::operator new(24))); }},
        {"aligned operator new",
         [] {
             ::operator delete (keep(::operator new (24, std::align_val_t{128})),
                                std::align_val_t{128});
         }},
        {"malloc",
         [] {
             keep(std::malloc(24));
             freeKept();
         }},
        {"calloc",
         [] {
             keep(std::calloc(3, 8));
             freeKept();
         }},
        {"realloc of nothing",
         [] {
             keep(std::realloc(nullptr, 24));
             freeKept();
         }},
        {"reallocarray",
         [] {
             keep(reallocarray(nullptr, 3, 8));
             freeKept();
         }},
        {"posix_memalign",
         [] {
             void* block = nullptr;
             if (posix_memalign(&block, 64, 24) == 0)
                 keep(block);
             freeKept();
         }},
        {"aligned_alloc",
         [] {
             keep(std::aligned_alloc(64, 128));
             freeKept();
         }},
        {"memalign",
         [] {
             keep(memalign(64, 24));
             freeKept();
         }},
        {"valloc",
         [] {
             keep(valloc(24));
             freeKept();
         }},
        {"pvalloc",
         [] {
             keep(pvalloc(24));
             freeKept();
         }},
        {"strdup (malloc inside the C library)",
         [] {
             keep(strdup("tine"));
             freeKept();
         }},
    };
    for (const Case& c : cases) {
        kept = nullptr;
        EXPECT_EQ(allocationsDuring(c.allocate), 1) << c.form;
        EXPECT_NE(kept, nullptr) << c.form;
    }
}

TEST(CountingAllocator, GrowingABlockCountsAndFreeingDoesNot) {
    void* block = std::malloc(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocationsDuring([&] { block = keep(std::realloc(block, 1 << 16)); }), 1);
    EXPECT_EQ(allocationsDuring([&] { std::free(block); }), 0);
    int* number = new int(3);
    Lanes* lanes = new Lanes;
    EXPECT_EQ(allocationsDuring([&] {
                  delete number;
                  delete lanes;
              }),
              0);
    EXPECT_EQ(allocationsDuring([] {}), 0);
}

TEST(CountingAllocator, OnlyWhileTheWorkRunsAndEachCallFromNought) {
    EXPECT_EQ(allocationsDuring([] {
                  for (int i = 0; i < 3; ++i)
                      delete keep(new int(i));
              }),
              3);
    delete keep(new int(4)); // between counts: not counted
    EXPECT_EQ(allocationsDuring([] { delete keep(new int(5)); }), 1);
}

// The audio thread's work may be handed to a helper: its allocations count too, and the count
// is safe to take while they happen. The helper starts before the count and ends after it, so
// that only what it does in between is seen.
TEST(CountingAllocator, OtherThreadsCountWhileTheWorkRuns) {
    std::atomic<int> step{0};
    auto waitFor = [&](int value) {
        while (step.load() != value)
            std::this_thread::yield();
    };
    std::thread helper([&] {
        step = 1;
        waitFor(2);
        for (int i = 0; i < 100; ++i)
            std::free(keep(std::malloc(8)));
        step = 3;
        waitFor(4);
    });
    waitFor(1);
    const int allocations = allocationsDuring([&] {
        step = 2;
        for (int i = 0; i < 100; ++i)
            delete keep(new Lanes);
        waitFor(3);
    });
    step = 4;
    helper.join();
    EXPECT_EQ(allocations, 200);
}

} // namespace
} // namespace tinelo::test
