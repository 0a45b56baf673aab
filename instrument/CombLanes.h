// The reverb's comb bank with lines side by side in vector lanes, written once over a
// lane type F and compiled per target (LaneKernels.h). Include only inside a lane
// target region (LaneTarget.h).
//
// The bank runs F::Run::kWidth frames at a time (a run: four or eight). Line s reads
// its slots p.. of the run (written at least 1,069 frames earlier), runs its damping
// recursion over those frames, writes p+d.. and reads its tap at p+t.. (written at
// least 9 frames earlier). A run of each line is one vector; a block of as many lines
// as the run has frames is transposed so that the recursion steps the lines at once
// (sixteen lanes hold two such blocks), and transposed back for the writes; the taps
// are already runs of one line and are added to the wet sums line by line, in line
// order. The last frames of a call take the plain per-frame loop.
//
// The rings' slots proper are always current. Runs that cross a ring's end:
// - reads (slots p.. and p + tap.., shared by all lines) go on into the pad after the
//   end, which is refreshed from the first slots just before such a run: those slots
//   were written at least nine frames before, so in an earlier run;
// - a write goes on into the pad after the end, and is then copied 4,096 floats lower,
//   where its part past the end lands on the first slots and the rest in the pad before
//   (never read).
#pragma once

#include "instrument/LaneKernels.h"

namespace tinelo::lanes {

template <class F>
void runCombs(const CombBank& bank, std::int32_t position, const float* input, int stride,
              float* wet, int frames) {
    using Ints = typename F::Ints;
    using R = typename F::Run;
    constexpr int W = F::kWidth;
    constexpr int kR = R::kWidth; // frames per run, and lines per transposed block
    constexpr int kGroups = Reverb::kLines / W;
    constexpr std::int32_t kSize = Reverb::kLineSize;
    constexpr std::int32_t kMask = kSize - 1;
    constexpr int kStride = Reverb::kLineStride;
    static_assert(Reverb::kRingPad >= kR && F::kRuns * kR == W);
    const F e(bank.damping);
    const Ints mask(kMask), lastWhole(kSize - kR);
    float* const lines = bank.lines;
    F z[kGroups], f[kGroups];
    Ints d[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        z[g] = F::loadu(bank.state + W * g);
        f[g] = F::loadu(bank.feedback + W * g);
        d[g] = Ints::loadu(bank.length + W * g);
    }

    int k = 0;
    for (; k + kR <= frames; k += kR) {
        const std::int32_t p = (position + k) & kMask;
        const std::int32_t t = (p + bank.tap) & kMask;
        if (p > kSize - kR || t > kSize - kR)
            mirrorCombHeads(lines, kR);
        // The run's input, each frame plus the recursion's 1e-16, for every line.
        const F inPlus = F::repeatRun(R::strided(input + k * stride, stride) + R(1e-16f));
        const Ints pv(p);
        // Each line's write slot, widened so that it serves as an address offset as it is.
        alignas(64) std::int64_t to[Reverb::kLines];
        std::uint32_t crossing = 0; // bit s: line s writes across the ring's end
        for (int g = 0; g < kGroups; ++g) {
            const Ints w = (pv + d[g]) & mask;
            w.storeWide(to + W * g);
            crossing |= greaterBits(w, lastWhole) << (W * g);
        }
        // The stores below take their offsets from memory as they are: cheaper than moving
        // them out of vector registers one by one, which the compiler would otherwise do.
        asm volatile("" : : "r"(to) : "memory");
        R sum = R::loadu(wet + k);
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
            float* const group = lines + W * g * kStride;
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
                rows[r] = z[g] * f[g];
            }
            F::transposeRuns(rows);
#pragma GCC unroll 8
            for (int s = 0; s < kR; ++s)
                for (int b = 0; b < F::kRuns; ++b) {
                    const int line = s + kR * b;
                    rows[s].run(b).storeu(group + line * kStride + to[W * g + line]);
                }
#pragma GCC unroll 16
            for (int s = 0; s < W; ++s) {
                const R tapped = R::loadu(group + s * kStride + t);
                sum = (s & 1) ? sum - tapped : sum + tapped;
            }
        }
        sum.storeu(wet + k);
        // The first slots are read nine frames after their writing at the soonest, in a
        // later run.
        if (crossing != 0) [[unlikely]]
            copyCrossingRuns(lines, to, crossing, kR);
    }
    for (int g = 0; g < kGroups; ++g)
        z[g].storeu(bank.state + W * g);
    if (k < frames)
        combFrames(bank, (position + k) & kMask, input + k * stride, stride, wet + k, frames - k);
}

} // namespace tinelo::lanes
