// The reverb's comb banks with lines side by side in vector lanes, written once over a
// lane type F and compiled per target (LaneKernels.h). Include only inside a lane
// target region (LaneTarget.h).
//
// The banks run F::Run::kWidth frames at a time (a run: four or eight). Each line is a
// ring of its own length (Reverb.h): a run reads the line's slots at its position
// (written one length, at least 1,069 frames, earlier), runs its damping recursion over
// those frames, writes the slots anew and reads its tap the tap's distance further on
// (written at least 9 frames earlier). A run of each line is one vector; a block of as
// many lines as the run has frames is transposed so that the recursion steps the lines
// at once (sixteen lanes hold two such blocks), and transposed back for the writes. The
// last frames of a call take the plain per-frame loop.
//
// Each line's recursion is a chain of dependent steps, and so is each frame's sum of
// the taps, which adds them in line order. The recursions of every block of both
// channels therefore step frame by frame together, and the taps of several runs are
// summed after their writes, the runs' and channels' sums side by side: a tap reads what was written at least nine frames before, which is
// not written again for another 1,060 frames, so deferring it by a few runs reads the
// same values.
//
// The rings' slots proper are always current. A run that crosses its ring's end reads
// on into the pad after the end, refreshed from the first slots just before; written
// there, its part past the end is copied onto the first slots.
#pragma once

#include <bit>

#include "instrument/LaneKernels.h"

namespace tinelo::lanes {

// Calls act(s) for each bit s set in `lines`, lowest first. Some line crosses its ring's
// end in about every other run, but rarely more than one or two lines at once.
template <class Act>
void forEachLine(std::uint32_t lines, Act&& act) {
    for (; lines != 0; lines &= lines - 1)
        act(std::countr_zero(lines));
}

// mirrorHead and copyCrossingRun (ReverbLanes.h) for a run of R's width, as one vector:
// a ring is far longer than a run, so the two places never overlap.
template <class R>
void mirrorRunHead(float* slots, std::int32_t length) {
    R::loadu(slots).storeu(slots + length);
}
template <class R>
void copyRunAcrossEnd(float* run, std::int32_t length) {
    R::loadu(run).storeu(run - length);
}

// Runs whose tap sums are added side by side.
inline constexpr int kCombRunsTogether = 4;

// Where one channel's run lies: each line's slot offset (from bank.slots) into at and
// its tap offset into tapAt; the positions move on. Bit s of crossing (tapCrossing) is
// set where line s's run (tap run) crosses its ring's end.
template <class F>
void combPositions(const CombBank& bank, std::int32_t* at, std::int32_t* tapAt,
                   std::uint32_t& crossing, std::uint32_t& tapCrossing) {
    using Ints = typename F::Ints;
    constexpr int W = F::kWidth;
    constexpr int kR = F::Run::kWidth;
    const Ints run(kR), tap(bank.tap);
    crossing = tapCrossing = 0;
    for (int g = 0; g < Reverb::kLines / W; ++g) {
        const Ints length = Ints::loadu(bank.length + W * g);
        const Ints offset = Ints::loadu(bank.offset + W * g);
        const Ints position = Ints::loadu(bank.position + W * g);
        const Ints tapPosition = (position + tap).wrapped(length);
        (offset + position).store(at + W * g);
        (offset + tapPosition).store(tapAt + W * g);
        const Ints lastWhole = length - run;
        crossing |= greaterBits(position, lastWhole) << (W * g);
        tapCrossing |= greaterBits(tapPosition, lastWhole) << (W * g);
        (position + run).wrapped(length).storeu(bank.position + W * g);
    }
}

// One run of both channels' lines from their positions, which move on; each line's tap
// offset (from its bank's slots) for the run into tapAt[h], and into tapCrossing[h] bit s
// set where line s's tap run crosses its ring's end.
//
// Each group's recursion is a chain of dependent steps, too long for the processor to
// overlap one group's chain with the next on its own: the groups' transposed rows wait
// in memory while the recursion steps every group of both channels frame by frame.
template <class F>
void combRun(const CombBank* banks, F e, std::ptrdiff_t frame, int stride,
             std::int32_t (*tapAt)[Reverb::kLines], std::uint32_t* tapCrossing) {
    using R = typename F::Run;
    constexpr int W = F::kWidth;
    constexpr int kR = R::kWidth;
    constexpr int kGroups = Reverb::kLines / W;
    constexpr int kChains = 2 * kGroups;
    // Chains stepped together: their states and feedbacks stay in sixteen registers, and
    // four chains keep the adds and multiplies busy enough.
    constexpr int kTogether = kChains < 4 ? kChains : 4;
    alignas(64) std::int32_t at[2][Reverb::kLines];
    std::uint32_t crossing[2];
    for (int h = 0; h < 2; ++h) {
        const CombBank& bank = banks[h];
        combPositions<F>(bank, at[h], tapAt[h], crossing[h], tapCrossing[h]);
        forEachLine(crossing[h],
                    [&](int s) { mirrorRunHead<R>(bank.slots + bank.offset[s], bank.length[s]); });
    }
    // The loads and stores below take their offsets from memory as they are: cheaper than
    // moving them out of vector registers one by one, which the compiler would otherwise do.
    asm volatile("" : : "r"(at) : "memory");
    // rows[h * kGroups + g][r]: frame r of group g's lines, each run's input added.
    F rows[kChains][kR];
    for (int h = 0; h < 2; ++h) {
        // The run's input, each frame plus the recursion's 1e-16, for every line.
        const F inPlus =
            F::repeatRun(R::strided(banks[h].input + frame * stride, stride) + R(1e-16f));
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
            F(&group)[kR] = rows[h * kGroups + g];
#pragma GCC unroll 8
            for (int s = 0; s < kR; ++s)
                group[s] = inPlus + F::loadRuns(banks[h].slots, at[h] + W * g + s);
            F::transposeRuns(group);
        }
    }
    for (int first = 0; first < kChains; first += kTogether) {
        F z[kTogether];
#pragma GCC unroll 8
        for (int c = 0; c < kTogether; ++c) {
            const int h = (first + c) / kGroups, g = (first + c) % kGroups;
            z[c] = F::loadu(banks[h].state + W * g);
        }
#pragma GCC unroll 8
        for (int r = 0; r < kR; ++r)
#pragma GCC unroll 8
            for (int c = 0; c < kTogether; ++c) {
                const int h = (first + c) / kGroups, g = (first + c) % kGroups;
                const F x = rows[first + c][r];
                z[c] = (z[c] - x) * e + x;
                rows[first + c][r] = z[c] * F::loadu(banks[h].feedback + W * g);
            }
#pragma GCC unroll 8
        for (int c = 0; c < kTogether; ++c) {
            const int h = (first + c) / kGroups, g = (first + c) % kGroups;
            z[c].storeu(banks[h].state + W * g);
        }
    }
    for (int h = 0; h < 2; ++h) {
        float* const slots = banks[h].slots;
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
            F(&group)[kR] = rows[h * kGroups + g];
            F::transposeRuns(group);
#pragma GCC unroll 8
            for (int s = 0; s < kR; ++s)
                for (int b = 0; b < F::kRuns; ++b)
                    group[s].run(b).storeu(slots + at[h][W * g + s + kR * b]);
        }
        // The first slots are read again a whole length later at the soonest.
        forEachLine(crossing[h],
                    [&](int s) { copyRunAcrossEnd<R>(slots + at[h][s], banks[h].length[s]); });
    }
}

// The taps of N runs (tapAt[run][channel][line], crossing[run][channel]) into the wet
// sums from frame `frame` on, each frame's in line order, the runs' and channels' sums
// side by side.
template <class F, int N>
void combTaps(const CombBank* banks, const std::int32_t (*tapAt)[2][Reverb::kLines],
              const std::uint32_t (*crossing)[2], int frame) {
    using R = typename F::Run;
    constexpr int kR = R::kWidth;
    R sum[2 * N];
    for (int i = 0; i < 2 * N; ++i) {
        const CombBank& bank = banks[i % 2];
        forEachLine(crossing[i / 2][i % 2],
                    [&](int s) { mirrorRunHead<R>(bank.slots + bank.offset[s], bank.length[s]); });
        sum[i] = R::loadu(bank.wet + frame + kR * (i / 2));
    }
#pragma GCC unroll 2
    for (int s = 0; s < Reverb::kLines; s += 2) {
#pragma GCC unroll 8
        for (int i = 0; i < 2 * N; ++i)
            sum[i] = sum[i] + R::loadu(banks[i % 2].slots + tapAt[i / 2][i % 2][s]);
#pragma GCC unroll 8
        for (int i = 0; i < 2 * N; ++i)
            sum[i] = sum[i] - R::loadu(banks[i % 2].slots + tapAt[i / 2][i % 2][s + 1]);
    }
    for (int i = 0; i < 2 * N; ++i)
        sum[i].storeu(banks[i % 2].wet + frame + kR * (i / 2));
}

template <class F>
void runCombs(const CombBank* banks, int stride, int frames) {
    using R = typename F::Run;
    constexpr int kR = R::kWidth;
    static_assert(kR <= Reverb::kLongestRun && Reverb::kRingPad >= kR &&
                  F::kRuns * kR == F::kWidth);
    const F e(banks[0].damping);
    alignas(64) std::int32_t tapAt[kCombRunsTogether][2][Reverb::kLines];
    std::uint32_t crossing[kCombRunsTogether][2];
    int k = 0;
    while (k + kR <= frames) {
        const int runs =
            (frames - k) / kR < kCombRunsTogether ? (frames - k) / kR : kCombRunsTogether;
        for (int run = 0; run < runs; ++run)
            combRun(banks, e, k + kR * run, stride, tapAt[run], crossing[run]);
        switch (runs) {
        case 1: combTaps<F, 1>(banks, tapAt, crossing, k); break;
        case 2: combTaps<F, 2>(banks, tapAt, crossing, k); break;
        case 3: combTaps<F, 3>(banks, tapAt, crossing, k); break;
        default: combTaps<F, kCombRunsTogether>(banks, tapAt, crossing, k); break;
        }
        k += kR * runs;
    }
    if (k < frames)
        for (int h = 0; h < 2; ++h)
            combFrames(banks[h], k, stride, frames - k);
}

} // namespace tinelo::lanes
