// The reverb's comb banks with lines side by side in vector lanes, written once over a
// lane type F and compiled per target (LaneKernels.h). Include only inside a lane
// target region (LaneTarget.h).
//
// The banks run F::Run::kWidth frames at a time (a run: four or eight). Line s reads
// its slots p.. of the run (written at least 1,069 frames earlier), runs its damping
// recursion over those frames, writes p+d.. and reads its tap at p+t.. (written at
// least 9 frames earlier). A run of each line is one vector; a block of as many lines
// as the run has frames is transposed so that the recursion steps the lines at once
// (sixteen lanes hold two such blocks), and transposed back for the writes. The last
// frames of a call take the plain per-frame loop.
//
// Each line's recursion is a chain of dependent steps, and so is each frame's sum of
// the taps, which adds them in line order. Both channels therefore run side by side,
// and the taps of several runs are summed after their writes, the runs' and channels'
// sums side by side: a tap reads what was written at least nine frames before and is
// not written again for another 4,096 - 1,191 frames, so deferring it by a few runs
// reads the same values.
//
// The rings' slots proper are always current. Runs that cross a ring's end:
// - reads (slots p.. and p + tap..) go on into the pad after the end, which is refreshed
//   from the first slots just before such a run: whatever those reads need there was
//   written long before;
// - a write goes on into the pad after the end, and is then copied 4,096 floats lower,
//   where its part past the end lands on the first slots and the rest in the pad before
//   (never read).
#pragma once

#include "instrument/LaneKernels.h"

namespace tinelo::lanes {

// Runs whose tap sums are added side by side.
inline constexpr int kCombRunsTogether = 4;

// One run of one channel's recursions and writes from slot p, the lines' damping states
// in z.
template <class F>
void combRun(const CombBank& bank, F* z, F e, std::int32_t p, std::ptrdiff_t frame, int stride) {
    using Ints = typename F::Ints;
    using R = typename F::Run;
    constexpr int W = F::kWidth;
    constexpr int kR = R::kWidth;
    constexpr int kGroups = Reverb::kLines / W;
    constexpr std::int32_t kMask = Reverb::kLineSize - 1;
    constexpr int kStride = Reverb::kLineStride;
    float* const lines = bank.lines;
    // The run's input, each frame plus the recursion's 1e-16, for every line.
    const F inPlus = F::repeatRun(R::strided(bank.input + frame * stride, stride) + R(1e-16f));
    const Ints pv(p);
    // Each line's write slot, widened so that it serves as an address offset as it is.
    alignas(64) std::int64_t to[Reverb::kLines];
    std::uint32_t crossing = 0; // bit s: line s writes across the ring's end
    for (int g = 0; g < kGroups; ++g) {
        const Ints w = (pv + Ints::loadu(bank.length + W * g)) & Ints(kMask);
        w.storeWide(to + W * g);
        crossing |= greaterBits(w, Ints(Reverb::kLineSize - kR)) << (W * g);
    }
    // The stores below take their offsets from memory as they are: cheaper than moving
    // them out of vector registers one by one, which the compiler would otherwise do.
    asm volatile("" : : "r"(to) : "memory");
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
        float* const group = lines + W * g * kStride;
        const F f = F::loadu(bank.feedback + W * g);
        F rows[kR];
#pragma GCC unroll 8
        for (int s = 0; s < kR; ++s)
            rows[s] = inPlus + F::loadRuns(group + s * kStride + p, kR * kStride);
        F::transposeRuns(rows);
        // Row r now holds frame r of the group's lines.
#pragma GCC unroll 8
        for (int r = 0; r < kR; ++r) {
            const F x = rows[r];
            z[g] = (z[g] - x) * e + x;
            rows[r] = z[g] * f;
        }
        F::transposeRuns(rows);
#pragma GCC unroll 8
        for (int s = 0; s < kR; ++s)
            for (int b = 0; b < F::kRuns; ++b) {
                const int line = s + kR * b;
                rows[s].run(b).storeu(group + line * kStride + to[W * g + line]);
            }
    }
    // The first slots are read nine frames after their writing at the soonest, in a
    // later run.
    if (crossing != 0) [[unlikely]]
        copyCrossingRuns(lines, to, crossing, kR);
}

// The taps of N runs from slot `position` (frame `frame` of the wet sums), each frame's
// in line order, the runs' and channels' sums side by side.
template <class F, int N>
void combTaps(const CombBank* banks, std::int32_t position, int frame) {
    using R = typename F::Run;
    constexpr int kR = R::kWidth;
    constexpr std::int32_t kMask = Reverb::kLineSize - 1;
    R sum[2 * N];
    const float* tap[2 * N];
    for (int i = 0; i < 2 * N; ++i) {
        const CombBank& bank = banks[i % 2];
        const std::int32_t t = (position + kR * (i / 2) + bank.tap) & kMask;
        if (t > Reverb::kLineSize - kR)
            mirrorCombHeads(bank.lines, kR);
        tap[i] = bank.lines + t;
        sum[i] = R::loadu(bank.wet + frame + kR * (i / 2));
    }
#pragma GCC unroll 2
    for (int s = 0; s < Reverb::kLines; s += 2) {
        const std::ptrdiff_t even = std::ptrdiff_t(s) * Reverb::kLineStride;
        const std::ptrdiff_t odd = even + Reverb::kLineStride;
#pragma GCC unroll 8
        for (int i = 0; i < 2 * N; ++i)
            sum[i] = sum[i] + R::loadu(tap[i] + even);
#pragma GCC unroll 8
        for (int i = 0; i < 2 * N; ++i)
            sum[i] = sum[i] - R::loadu(tap[i] + odd);
    }
    for (int i = 0; i < 2 * N; ++i)
        sum[i].storeu(banks[i % 2].wet + frame + kR * (i / 2));
}

template <class F>
void runCombs(const CombBank* banks, std::int32_t position, int stride, int frames) {
    using R = typename F::Run;
    constexpr int W = F::kWidth;
    constexpr int kR = R::kWidth;
    constexpr int kGroups = Reverb::kLines / W;
    constexpr std::int32_t kSize = Reverb::kLineSize;
    constexpr std::int32_t kMask = kSize - 1;
    static_assert(Reverb::kRingPad >= kR && F::kRuns * kR == W);
    const F e(banks[0].damping);
    F z[2][kGroups];
    for (int h = 0; h < 2; ++h)
        for (int g = 0; g < kGroups; ++g)
            z[h][g] = F::loadu(banks[h].state + W * g);

    int k = 0;
    while (k + kR <= frames) {
        const int runs =
            (frames - k) / kR < kCombRunsTogether ? (frames - k) / kR : kCombRunsTogether;
        for (int run = 0; run < runs; ++run) {
            const std::int32_t p = (position + k + kR * run) & kMask;
            for (int h = 0; h < 2; ++h) {
                if (p > kSize - kR)
                    mirrorCombHeads(banks[h].lines, kR);
                combRun(banks[h], z[h], e, p, k + kR * run, stride);
            }
        }
        switch (runs) {
        case 1: combTaps<F, 1>(banks, position + k, k); break;
        case 2: combTaps<F, 2>(banks, position + k, k); break;
        case 3: combTaps<F, 3>(banks, position + k, k); break;
        default: combTaps<F, kCombRunsTogether>(banks, position + k, k); break;
        }
        k += kR * runs;
    }
    for (int h = 0; h < 2; ++h)
        for (int g = 0; g < kGroups; ++g)
            z[h][g].storeu(banks[h].state + W * g);
    if (k < frames)
        for (int h = 0; h < 2; ++h)
            combFrames(banks[h], (position + k) & kMask, k, stride, frames - k);
}

} // namespace tinelo::lanes
