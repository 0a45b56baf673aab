// The reverb's diffusers, cross pair and dry/wet mix over runs of frames in vector
// lanes, written once over a lane type F and compiled per target (LaneKernels.h).
// Include only inside a lane target region (LaneTarget.h).
//
// An allpass of delay m reads slots written m frames earlier: when m is at least the
// run length (F::Run::kWidth), a run is one vector read from slots of earlier runs;
// shorter delays take the rest from what the run itself writes, in registers.
#pragma once

#include <array>

#include "instrument/LaneKernels.h"

namespace tinelo::lanes {

inline constexpr const std::int32_t* kDelay = Reverb::kDiffuserLengths;
// Each stage's ring: where its slot 0 lies, and its size (a power of two).
inline constexpr std::array<int, Reverb::kDiffusers> kStageOffset = [] {
    std::array<int, Reverb::kDiffusers> offsets{};
    for (int j = 0; j < Reverb::kDiffusers; ++j)
        offsets[j] = Reverb::diffuserOffset(j);
    return offsets;
}();
inline constexpr std::array<int, Reverb::kDiffusers> kStageSize = [] {
    std::array<int, Reverb::kDiffusers> sizes{};
    for (int j = 0; j < Reverb::kDiffusers; ++j)
        sizes[j] = Reverb::diffuserSize(j);
    return sizes;
}();

// Stages [0, longStagesEnd(n)) have delays of n or more.
consteval int longStagesEnd(int n) {
    int j = 0;
    while (j < Reverb::kDiffusers && kDelay[j] >= n)
        ++j;
    return j;
}
// Stages from there to shortStagesEnd() have delays of two or more; the rest, of one.
consteval int shortStagesEnd() {
    return longStagesEnd(2);
}

// Stores a run written at slot `to` of a ring of `size` slots; its part past the ring's
// end also at the first slots (the rest of that copy lands in the pad before the ring).
template <class R>
void storeRun(float* ring, int size, std::int32_t to, R v) {
    v.storeu(ring + to);
    if (to > size - R::kWidth)
        v.storeu(ring + to - size);
}

// A stage of delay M shorter than a run, over the run from slot p: lane i < M reads what
// earlier runs wrote (lane n - M + i of the previous run's writes, `history`), lane
// i >= M what lane i - M writes in this run. Each round makes M more lanes exact.
template <class R, int M, int kSize>
R shortStage(float* ring, std::int32_t p, R x, R& history) {
    static_assert(M >= 2 && M < R::kWidth);
    constexpr int kRounds = (R::kWidth + M - 1) / M - 1;
    const R half(0.5f), oneAndHalf(1.5f);
    const R a = x + R(1e-16f);
    R u = history.template rotateUp<M>();
    R v = (a + u) * half;
    for (int r = 0; r < kRounds; ++r) {
        u = R::template takeUpper<M>(u, v.template rotateUp<M>());
        v = (a + u) * half;
    }
    storeRun(ring, kSize, (p + M) & (kSize - 1), v);
    history = v;
    return oneAndHalf * u - half * x;
}

// The last M slots written before slot p of a ring of kSize slots, as the upper lanes of
// a run's writes.
template <class R, int M, int kSize>
R shortHistory(const float* ring, std::int32_t p) {
    alignas(64) float lanes[R::kWidth] = {};
    for (int i = 0; i < M; ++i)
        lanes[R::kWidth - M + i] = ring[(p + i) & (kSize - 1)];
    return R::loadu(lanes);
}

// Stages J.. up to the short ones' end, over one run of both channels side by side, so
// that their chains from run to run overlap.
// p is the shared position; each stage takes it modulo its ring's size.
template <class R, int J>
void shortStages(float* const rings[2], std::int32_t p, R (&x)[2], R (&history)[2][2]) {
    constexpr int kFirst = longStagesEnd(R::kWidth);
    if constexpr (J < shortStagesEnd()) {
        constexpr int kSize = kStageSize[J];
        for (int h = 0; h < 2; ++h)
            x[h] = shortStage<R, kDelay[J], kSize>(rings[h] + kStageOffset[J], p & (kSize - 1),
                                                   x[h], history[J - kFirst][h]);
        shortStages<R, J + 1>(rings, p, x, history);
    }
}

template <class R, int J>
void loadShortHistories(float* const rings[2], std::int32_t p, R (&history)[2][2]) {
    constexpr int kFirst = longStagesEnd(R::kWidth);
    if constexpr (J < shortStagesEnd()) {
        constexpr int kSize = kStageSize[J];
        for (int h = 0; h < 2; ++h)
            history[J - kFirst][h] =
                shortHistory<R, kDelay[J], kSize>(rings[h] + kStageOffset[J], p & (kSize - 1));
        loadShortHistories<R, J + 1>(rings, p, history);
    }
}

// A run at a time, all stages in one pass: a run's wet values stay in a register from
// stage to stage. The last stage, of delay 1, is a recursion frame by frame: it follows
// for both channels together, with the cross pair, so that those chains overlap too.
// Runs crossing a ring's end are handled as in the comb bank.
template <class F>
void runDiffusersAndCross(float* const rings[2], const CrossPair& cross, std::int32_t position,
                          float* const wet[2], int frames) {
    using R = typename F::Run;
    constexpr int kR = R::kWidth;
    constexpr int kLongEnd = longStagesEnd(R::kWidth);
    constexpr int kSerial = shortStagesEnd();
    static_assert(kSerial - kLongEnd <= 2, "at most two short stages");
    static_assert(kSerial == Reverb::kDiffusers - 1 && kDelay[kSerial] == 1,
                  "the last stage alone has delay 1");
    static_assert(kR <= Reverb::kLongestRun);
    const R tiny(1e-16f), half(0.5f), oneAndHalf(1.5f);
    const int runs = frames / kR;

    R history[2][2];
    loadShortHistories<R, kLongEnd>(rings, position, history);
    for (int run = 0; run < runs; ++run) {
        const std::int32_t p = position + kR * run;
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h)
#pragma GCC unroll 8
            for (int j = 0; j < kLongEnd; ++j) {
                float* const ring = rings[h] + kStageOffset[j];
                const int size = kStageSize[j];
                if ((p & (size - 1)) > size - kR)
                    mirrorHead(ring, size, kR);
            }
        R x[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            x[h] = R::loadu(wet[h] + kR * run);
#pragma GCC unroll 8
            for (int j = 0; j < kLongEnd; ++j) {
                float* const ring = rings[h] + kStageOffset[j];
                const int mask = kStageSize[j] - 1;
                const R u = R::loadu(ring + (p & mask));
                storeRun(ring, kStageSize[j], (p + kDelay[j]) & mask, (x[h] + tiny + u) * half);
                x[h] = oneAndHalf * u - half * x[h];
            }
        }
        shortStages<R, kLongEnd>(rings, p, x, history);
        x[0].storeu(wet[0] + kR * run);
        x[1].storeu(wet[1] + kR * run);
    }
    // The last frames of the call, frame by frame.
    for (int k = kR * runs; k < frames; ++k) {
        for (int h = 0; h < 2; ++h) {
            float x = wet[h][k];
            for (int j = 0; j < kSerial; ++j) {
                const int mask = kStageSize[j] - 1;
                x = allpassStep(rings[h] + kStageOffset[j], mask, (position + k) & mask, kDelay[j],
                                x);
            }
            wet[h][k] = x;
        }
    }

    // Delay 1: each frame reads what the frame before wrote, kept in a register. The cross
    // pair follows frame by frame in the same loop: its rings' reads were written at least
    // 2,297 frames earlier, in an earlier call, so its two low-pass chains are independent
    // of the allpass chains and all four overlap.
    static_assert(Reverb::kCrossDelayA > Reverb::kDiffuserSize &&
                  Reverb::kCrossDelayB > Reverb::kDiffuserSize);
    constexpr std::int32_t kLineMask = Reverb::kLineSize - 1;
    constexpr int kLastMask = kStageSize[kSerial] - 1;
    float* const lastL = rings[0] + kStageOffset[kSerial];
    float* const lastR = rings[1] + kStageOffset[kSerial];
    const std::int32_t start = position & kLastMask;
    float uL = lastL[start], uR = lastR[start];
    float sA = *cross.stateA, sB = *cross.stateB;
    float* const wetL = wet[0];
    float* const wetR = wet[1];
    for (int k = 0; k < frames; ++k) {
        const std::int32_t to = (start + k + 1) & kLastMask;
        const float xL = wetL[k], xR = wetR[k];
        const float vL = (xL + 1e-16f + uL) * 0.5f;
        const float vR = (xR + 1e-16f + uR) * 0.5f;
        lastL[to] = vL;
        lastR[to] = vR;
        const float yL = 1.5f * uL - 0.5f * xL;
        const float yR = 1.5f * uR - 0.5f * xR;
        uL = vL;
        uR = vR;
        const std::int32_t p = (position + k) & kLineMask;
        cross.a[(p + Reverb::kCrossDelayA) & kLineMask] = yL + 1e-16f;
        cross.b[(p + Reverb::kCrossDelayB) & kLineMask] = yR + 1e-16f;
        sA = 0.9f * sA + 0.1f * cross.a[p];
        sB = 0.9f * sB + 0.1f * cross.b[p];
        wetL[k] = yL - 0.1f * sB;
        wetR[k] = yR - 0.1f * sA;
    }
    *cross.stateA = sA;
    *cross.stateB = sB;
}

template <class F>
bool mix(const float* inLeft, const float* inRight, const float* const wet[2], float dry,
         float wetGain, float threshold, float* outLeft, float* outRight, int frames) {
    constexpr int W = F::kWidth;
    const F dryLanes(dry), wetLanes(wetGain), tiny(1e-16f), limit(threshold);
    typename F::Mask loud{};
    int k = 0;
    for (; k + W <= frames; k += W) {
        const F l = dryLanes * F::loadu(inLeft + k) - tiny + wetLanes * F::loadu(wet[0] + k);
        const F r = dryLanes * F::loadu(inRight + k) - tiny + wetLanes * F::loadu(wet[1] + k);
        l.storeu(outLeft + k);
        r.storeu(outRight + k);
        loud = loud | (l * l + r * r > limit);
    }
    bool any = loud.any();
    for (; k < frames; ++k) {
        const float l = dry * inLeft[k] - 1e-16f + wetGain * wet[0][k];
        const float r = dry * inRight[k] - 1e-16f + wetGain * wet[1][k];
        outLeft[k] = l;
        outRight[k] = r;
        any |= l * l + r * r > threshold;
    }
    return any;
}

} // namespace tinelo::lanes
