// Rendering as an audio thread meets it: a block, then a wait until the next one is due
// while other work runs on its core, so every block starts with cold caches. Shared by
// our engine's and the comparison plug-in's paced benchmarks so both meet the same.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/engine/EngineBenchSupport.h"

namespace tinelo::bench {

inline constexpr int kPacedBlock = 64;
inline constexpr long kPacedBlockNanoseconds = 1'000'000'000L * kPacedBlock / kSecond;

// A sweep through a buffer of 4 MB, four times the second-level cache of the processors
// this runs on: it evicts the renderer's data from the first two levels.
inline void evictCaches() {
    static std::vector<std::uint64_t> other(std::size_t(4) << 20 >> 3);
    static std::uint64_t round = 0;
    ++round;
    for (std::uint64_t& word : other)
        word += round;
    benchmark::ClobberMemory();
}

inline void sleepUntilNextBlock(timespec& due) {
    due.tv_nsec += kPacedBlockNanoseconds;
    if (due.tv_nsec >= 1'000'000'000L) {
        due.tv_nsec -= 1'000'000'000L;
        ++due.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

// One second in 64-frame blocks, each after a sweep or (`sleeping`) a sleep until it is
// due; `render()` renders one block. Gives the seconds spent inside render().
template <class RenderBlock>
double pacedSecond(bool sleeping, timespec& due, RenderBlock&& render) {
    std::chrono::steady_clock::duration busy{};
    for (int done = 0; done < kSecond; done += kPacedBlock) {
        if (sleeping)
            sleepUntilNextBlock(due);
        else
            evictCaches();
        const auto start = std::chrono::steady_clock::now();
        render();
        busy += std::chrono::steady_clock::now() - start;
    }
    return std::chrono::duration<double>(busy).count();
}

// The paced benchmarks' shared set-up: only the render calls are timed (manual time),
// a fixed number of seconds since the sleeping form takes a second of wall time each.
inline void pacedTiming(benchmark::internal::Benchmark* b) {
    b->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace tinelo::bench
