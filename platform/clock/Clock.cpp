/*
 * Serves both clocks from a test-installed function when one is set, otherwise from
 * CLOCK_MONOTONIC. The source pointers are atomics so that they can be swapped while other threads
 * read.
 */
#include "platform/clock/Clock.h"

#include <atomic>
#include <ctime>

namespace tinelo {

namespace {

std::atomic<MillisecondSource> millisecondSource{nullptr};
std::atomic<SecondSource> secondSource{nullptr};

timespec monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

} // namespace

std::uint32_t millisecondClock() {
    if (MillisecondSource source = millisecondSource.load(std::memory_order_relaxed))
        return source();
    // Example: tv_sec 4294968 with tv_nsec 0 gives 4294968000 ms, which the cast to 32 bits
    // returns as 704.
    const timespec now = monotonicNow();
    // Unsigned arithmetic: the count wraps instead of overflowing.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

double secondClock() {
    if (SecondSource source = secondSource.load(std::memory_order_relaxed))
        return source();
    const timespec now = monotonicNow();
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void setMillisecondSource(MillisecondSource source) {
    millisecondSource.store(source, std::memory_order_relaxed);
}

void setSecondSource(SecondSource source) {
    secondSource.store(source, std::memory_order_relaxed);
}

} // namespace tinelo
