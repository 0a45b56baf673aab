// Opening the unit while memory runs out: every failed open gives the status for
// memory exhaustion and leaves nothing behind, the instrument included.
//
// This program replaces the global allocation functions so that it can count
// what is outstanding and make one chosen allocation fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "instrument/ClassicEP.h"
#include "plugin/AudioPluginFinal.h"
#include "tests/support/AUHost.h"

using namespace tinelo;

namespace {

// Bytes currently held through the replaced operators; comparing this before and after an open
// shows a leak.
std::atomic<long long> outstandingBytes{0};
// Failures are injected only while armed, so allocations made by the test framework outside an
// open are never failed.
std::atomic<bool> armed{false};
// Set by the first armed allocation of exactly the wrapper's size. Counting toward a failure
// starts only after that allocation.
std::atomic<bool> instrumentSeen{false};
std::atomic<int> failAfterInstrument{0}; // which allocation after the instrument's fails

constexpr std::size_t kHeader = 16;

// The failure check runs before the size check, so the wrapper's own allocation is never counted.
// With k = 2, the wrapper sets instrumentSeen, the next allocation brings the counter to 1, and
// the one after fails.
void* allocate(std::size_t size, bool nothrow) {
    if (armed.load()) {
        if (instrumentSeen.load() && --failAfterInstrument == 0) {
            if (nothrow)
                return nullptr;
            throw std::bad_alloc();
        }
        if (size == sizeof(AudioPluginFinal<ClassicEP>))
            instrumentSeen = true;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    // The requested size is written into the header in front of the returned pointer, so release
    // can subtract the same amount.
    outstandingBytes += static_cast<long long>(size);
    return block + kHeader;
}

// Every pointer passed here must come from allocate, because the size is read back from the header
// kHeader bytes before it.
void release(void* p) {
    if (!p)
        return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    outstandingBytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

} // namespace

// Every form of new and delete goes through allocate and release, so all allocations in the
// process are counted and freed consistently.
void* operator new(std::size_t size) {
    return allocate(size, false);
}
void* operator new[](std::size_t size) {
    return allocate(size, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, true);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
// The size argument of sized delete is ignored; the size stored in the header is used instead.
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}

// The warm-up open and close make one-time allocations before any counting, so they are not
// mistaken for leaks. Each later open fails the k-th allocation after the instrument. It must
// return memFullErr, leave no storage and bring the byte count back to its earlier value. Once k
// passes the last such allocation, the open succeeds and the test ends.
TEST(AUOpenFailure, EveryFailedOpenFreesTheWrapperAndItsInstrument) {
    AUHost host;
    ASSERT_EQ(host.open(), noErr); // warm-up: process-wide tables settle
    ASSERT_EQ(host.close(), noErr);

    int failures = 0;
    for (int k = 1; k < 400; ++k) {
        const long long before = outstandingBytes.load();
        instrumentSeen = false;
        failAfterInstrument = k;
        armed = true;
        const ComponentResult status = host.open();
        armed = false;
        if (status == noErr) {
            ASSERT_GT(failures, 0); // the construction allocates after the instrument
            ASSERT_EQ(host.close(), noErr);
            EXPECT_EQ(outstandingBytes.load(), before);
            return;
        }
        ++failures;
        EXPECT_EQ(status, memFullErr) << "allocation " << k;
        // Null storage means the host holds no instance after the failed open.
        EXPECT_EQ(host.record.storage, nullptr);
        EXPECT_EQ(outstandingBytes.load(), before)
            << "leak when allocation " << k << " after the instrument fails";
    }
    // Reached only when all 399 attempts failed.
    FAIL() << "open never succeeded";
}
