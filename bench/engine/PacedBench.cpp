// The cost as an audio thread meets it: it renders a block, then waits until the next
// one is due while other work runs on its core, so every block starts with cold caches.
// 64 voices in 64-frame blocks (1.33 ms apart at 48 kHz) on every vector path (first
// argument, as in EngineBench.cpp). Only the process calls are timed, so the time per
// iteration is the CPU time per rendered second, to compare with BM_SixtyFourVoices.
// Second argument, what happens between blocks:
//   0: a sweep through a buffer of 4 MB, four times the second-level cache of the
//      processors this runs on, evicts the engine's data from the first two levels;
//   1: the thread sleeps until the block is due, as a real audio thread does (slow:
//      each iteration takes a second of wall time).
#include <time.h>

#include <chrono>

#include "bench/engine/EngineBenchSupport.h"

namespace tinelo::bench {
namespace {

constexpr int kBlock = 64;
constexpr long kBlockNanoseconds = 1'000'000'000L * kBlock / kSecond;

void evictCaches() {
    static std::vector<std::uint64_t> other(std::size_t(4) << 20 >> 3);
    static std::uint64_t round = 0;
    ++round;
    for (std::uint64_t& word : other)
        word += round;
    benchmark::ClobberMemory();
}

void sleepUntil(timespec& due) {
    due.tv_nsec += kBlockNanoseconds;
    if (due.tv_nsec >= 1'000'000'000L) {
        due.tv_nsec -= 1'000'000'000L;
        ++due.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

void BM_SixtyFourVoicesPaced(benchmark::State& state) {
    const bool sleeping = state.range(1) == 1;
    Instrument plugin = makeInstrument(pathArgument(state, 0), kBlock);
    Stereo out(kBlock);
    queueNotes(*plugin, 64);
    renderSecond(*plugin, out, kBlock, [] {});
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (auto _ : state) {
        std::chrono::steady_clock::duration busy{};
        for (int done = 0; done < kSecond; done += kBlock) {
            if (sleeping)
                sleepUntil(due);
            else
                evictCaches();
            float* outputs[] = {out.left.data(), out.right.data()};
            const auto start = std::chrono::steady_clock::now();
            plugin->process(-1, nullptr, outputs, 1, kBlock);
            busy += std::chrono::steady_clock::now() - start;
            benchmark::DoNotOptimize(out.left.data());
        }
        state.SetIterationTime(std::chrono::duration<double>(busy).count());
        if (soundingVoices(*plugin) < 64)
            queueNotes(*plugin, 64);
    }
    state.counters["voices"] = soundingVoices(*plugin);
}
BENCHMARK(BM_SixtyFourVoicesPaced)
    ->Apply([](auto* b) { allPaths(b, {0}); }) -> Args({int(SimdPath::kAvx2), 1})
        -> Args({int(SimdPath::kAvx512), 1}) -> Iterations(20) -> UseManualTime()
            -> Unit(benchmark::kMillisecond);

} // namespace
} // namespace tinelo::bench
