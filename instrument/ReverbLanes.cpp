// Comb lines eight side by side, diffusers eight frames at a time.
//
// Comb lines: line s reads its slots p..p+7 (written at least 1,069 frames earlier),
// runs its damping recursion over those eight frames, writes p+d..p+d+7 and reads its
// tap at p+t..p+t+7 (written at least 9 frames earlier). Eight frames of eight lines
// are therefore loaded as eight rows, transposed so that the recursion steps all
// eight lines at once, and transposed back for the writes; the taps are already eight
// frames of one line and are added to the wet sums line by line, in line order. The
// last frames of a call take the per-frame loop.
//
// Diffusers: an allpass of delay m >= 8 reads slots written at least eight frames
// earlier, so eight frames are one vector; shorter ones take the rest from registers.
// The cross pair and the dry/wet mix follow.
#include "instrument/ReverbLanes.h"

#include <immintrin.h>

#include <cstring>

#include "instrument/Avx2.h"
#include "instrument/CombRuns.h"
#include "instrument/Reverb.h"

namespace tinelo {

bool reverbLanesAvailable() {
    return avx2Available();
}

namespace {

constexpr std::int32_t kLineSize = Reverb::kLineSize;
constexpr std::int32_t kLineMask = kLineSize - 1;
constexpr std::int32_t kDiffuserMask = Reverb::kDiffuserSize - 1;
constexpr int kLines = Reverb::kLines;
constexpr int kStride = Reverb::kLineStride;
static_assert(Reverb::kRingPad >= 8);

// The plain per-frame comb step for lines first..last-1 over `frames` frames from p;
// `state` holds their damping states, from line `first` on.
inline void combFrames(const CombBank& bank, int first, int last, float* state, std::int32_t p,
                       const float* input, int stride, float* wet, int frames) {
    for (int s = first; s < last; ++s) {
        float* line = bank.lines + s * kStride;
        const std::int32_t d = bank.length[s];
        const float f = bank.feedback[s];
        const float e = bank.damping;
        float& z = state[s - first];
        std::int32_t q = p;
        for (int k = 0; k < frames; ++k) {
            const float x = input[k * stride] + 1e-16f + line[q];
            z = (z - x) * e + x;
            line[(q + d) & kLineMask] = z * f;
            const float t = line[(q + bank.tap) & kLineMask];
            wet[k] = (s & 1) ? wet[k] - t : wet[k] + t;
            q = (q + 1) & kLineMask;
        }
    }
}

} // namespace

void mirrorCombHeads(float* lines, int count) {
    for (int s = 0; s < kLines; ++s)
        for (int i = 0; i < count; ++i)
            lines[s * kStride + kLineSize + i] = lines[s * kStride + i];
}

void copyCrossingRuns(float* lines, const std::int64_t* to, std::uint32_t crossing) {
    for (int s = 0; s < kLines; ++s)
        if (crossing & (1u << s)) {
            float* const run = lines + s * kStride + to[s];
            std::memcpy(run - kLineSize, run, 8 * sizeof(float));
        }
}

// The rings' slots proper are always current. Runs that cross a ring's end:
// - reads (slots p.. and p + tap.., shared by all lines) go on into the pad after the
//   end, which is refreshed from the first slots just before such a run: those slots
//   were written at least nine frames before, so in an earlier run;
// - a write goes on into the pad after the end, and is then copied 4,096 floats lower,
//   where its part past the end lands on the first slots and the rest in the pad before
//   (never read).
__attribute__((target("avx2"))) void runCombLanes(const CombBank& bank, std::int32_t position,
                                                  const float* input, int stride, float* wet,
                                                  int frames) {
    constexpr int kGroups = kLines / 8;
    const __m256 e = _mm256_set1_ps(bank.damping);
    const __m256i mask = _mm256_set1_epi32(kLineMask);
    const __m256i lastWhole = _mm256_set1_epi32(kLineSize - 8);
    float* const lines = bank.lines;
    __m256 z[kGroups], f[kGroups];
    __m256i d[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        z[g] = _mm256_loadu_ps(bank.state + 8 * g);
        f[g] = _mm256_loadu_ps(bank.feedback + 8 * g);
        d[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bank.length + 8 * g));
    }

    int k = 0;
    for (; k + 8 <= frames; k += 8) {
        const std::int32_t p = (position + k) & kLineMask;
        const std::int32_t t = (p + bank.tap) & kLineMask;
        if (p > kLineSize - 8 || t > kLineSize - 8)
            mirrorCombHeads(lines, 8);
        const __m256 inPlus = combRunInput(input, k, stride);
        const __m256i pv = _mm256_set1_epi32(p);
        // Each line's write slot, widened so that it serves as an address offset as it is.
        alignas(32) std::int64_t to[kLines];
        std::uint32_t crossing = 0; // bit s: line s writes across the ring's end
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
            const __m256i w = _mm256_and_si256(_mm256_add_epi32(pv, d[g]), mask);
            _mm256_store_si256(reinterpret_cast<__m256i*>(to + 8 * g),
                               _mm256_cvtepi32_epi64(_mm256_castsi256_si128(w)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(to + 8 * g + 4),
                               _mm256_cvtepi32_epi64(_mm256_extracti128_si256(w, 1)));
            crossing |= std::uint32_t(_mm256_movemask_ps(
                            _mm256_castsi256_ps(_mm256_cmpgt_epi32(w, lastWhole))))
                        << (8 * g);
        }
        __m256 sum = _mm256_loadu_ps(wet + k);
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
            float* const group = lines + 8 * g * kStride;
            __m256 rows[8];
#pragma GCC unroll 8
            for (int s = 0; s < 8; ++s)
                rows[s] = _mm256_add_ps(inPlus, _mm256_loadu_ps(group + s * kStride + p));
            transpose8(rows);
            // Row r now holds frame r of the eight lines.
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r) {
                const __m256 x = rows[r];
                z[g] = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(z[g], x), e), x);
                rows[r] = _mm256_mul_ps(z[g], f[g]);
            }
            transpose8(rows);
#pragma GCC unroll 8
            for (int s = 0; s < 8; ++s)
                _mm256_storeu_ps(group + s * kStride + to[8 * g + s], rows[s]);
#pragma GCC unroll 8
            for (int s = 0; s < 8; ++s) {
                const __m256 tapped = _mm256_loadu_ps(group + s * kStride + t);
                sum = (s & 1) ? _mm256_sub_ps(sum, tapped) : _mm256_add_ps(sum, tapped);
            }
        }
        _mm256_storeu_ps(wet + k, sum);
        // The first slots are read nine frames after their writing at the soonest, in a
        // later run.
        if (crossing != 0) [[unlikely]]
            copyCrossingRuns(lines, to, crossing);
    }
    for (int g = 0; g < kGroups; ++g)
        _mm256_storeu_ps(bank.state + 8 * g, z[g]);
    if (k < frames)
        combFrames(bank, 0, kLines, bank.state, (position + k) & kLineMask, input + k * stride,
                   stride, wet + k, frames - k);
}

namespace {

constexpr std::int32_t kDiffuserSize = Reverb::kDiffuserSize;
constexpr int kDiffuserStride = Reverb::kDiffuserStride;
constexpr int kDiffusers = Reverb::kDiffusers;
constexpr const std::int32_t* kDelay = Reverb::kDiffuserLengths;

// Stages [0, kLongEnd) have delays of eight or more, [kLongEnd, kShortEnd) of two to
// seven, the rest of one.
constexpr int kLongEnd = [] {
    int j = 0;
    while (j < kDiffusers && kDelay[j] >= 8)
        ++j;
    return j;
}();
constexpr int kShortEnd = [] {
    int j = kLongEnd;
    while (j < kDiffusers && kDelay[j] >= 2)
        ++j;
    return j;
}();
static_assert(kShortEnd == kLongEnd + 2 && kDiffusers == kShortEnd + 1,
              "the lanes pass is written for two short stages and one of delay 1");

// Copies the first `count` slots of each of `stages` diffuser rings into the pad after
// its end.
void mirrorDiffuserHeads(float* rings, int stages, int count) {
    for (int j = 0; j < stages; ++j)
        for (int i = 0; i < count; ++i)
            rings[j * kDiffuserStride + kDiffuserSize + i] = rings[j * kDiffuserStride + i];
}

// One allpass step of the plain loop: reads slot p, writes slot p + m, returns the output.
inline float allpassStep(float* ring, std::int32_t p, std::int32_t m, float x) {
    const float u = ring[p];
    ring[(p + m) & kDiffuserMask] = (x + 1e-16f + u) * 0.5f;
    return 1.5f * u - 0.5f * x;
}

// Stores a run of eight written at slot `to`; its part past the ring's end also at the
// first slots (the rest of that copy lands in the pad before the ring).
__attribute__((target("avx2"))) inline void storeRun(float* ring, std::int32_t to, __m256 v) {
    _mm256_storeu_ps(ring + to, v);
    if (to > kDiffuserSize - 8)
        _mm256_storeu_ps(ring + to - kDiffuserSize, v);
}

// A stage of delay M < 8 over a run of eight frames from slot p: lane i < M reads what
// earlier runs wrote (lane 8 - M + i of the previous run's writes, `history`), lane
// i >= M what lane i - M writes in this run. Each round makes M more lanes exact.
template <int M>
__attribute__((target("avx2"))) inline __m256 shortStage(float* ring, std::int32_t p, __m256 x,
                                                         __m256& history) {
    static_assert(M >= 2 && M < 8);
    constexpr int kRounds = (8 + M - 1) / M - 1;
    const __m256i fromHistory =
        _mm256_setr_epi32((8 - M) & 7, (9 - M) & 7, (10 - M) & 7, (11 - M) & 7, (12 - M) & 7,
                          (13 - M) & 7, (14 - M) & 7, (15 - M) & 7);
    const __m256i fromRun = _mm256_setr_epi32((0 - M) & 7, (1 - M) & 7, (2 - M) & 7, (3 - M) & 7,
                                              (4 - M) & 7, (5 - M) & 7, (6 - M) & 7, (7 - M) & 7);
    const __m256 tiny = _mm256_set1_ps(1e-16f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 oneAndHalf = _mm256_set1_ps(1.5f);
    const __m256 a = _mm256_add_ps(x, tiny);
    __m256 u = _mm256_permutevar8x32_ps(history, fromHistory);
    __m256 v = _mm256_mul_ps(_mm256_add_ps(a, u), half);
    for (int r = 0; r < kRounds; ++r) {
        u = _mm256_blend_ps(u, _mm256_permutevar8x32_ps(v, fromRun), (0xFF << M) & 0xFF);
        v = _mm256_mul_ps(_mm256_add_ps(a, u), half);
    }
    storeRun(ring, (p + M) & kDiffuserMask, v);
    history = v;
    return _mm256_sub_ps(_mm256_mul_ps(oneAndHalf, u), _mm256_mul_ps(half, x));
}

// The last M slots written before slot p, as the upper lanes of a run's writes.
template <int M>
__attribute__((target("avx2"))) inline __m256 shortHistory(const float* ring, std::int32_t p) {
    alignas(32) float lanes[8] = {};
    for (int i = 0; i < M; ++i)
        lanes[8 - M + i] = ring[(p + i) & kDiffuserMask];
    return _mm256_load_ps(lanes);
}

} // namespace

// Eight frames at a time, all stages in one pass: a run's wet values stay in a register
// from stage to stage. A stage of delay 8 or more reads slots written by earlier runs;
// the two shorter ones take what this run writes from registers (shortStage), so their
// histories are chains from run to run: the channels go side by side, and their chains
// overlap. The last stage, of delay 1, is a recursion frame by frame: it follows for
// both channels together, with the cross pair, so that those chains overlap too. Runs
// crossing a ring's end are handled as in the comb bank.
__attribute__((target("avx2"))) void runDiffusersAndCrossLanes(float* const rings[2],
                                                               const CrossPair& cross,
                                                               std::int32_t position,
                                                               float* const wet[2], int frames) {
    const __m256 tiny = _mm256_set1_ps(1e-16f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 oneAndHalf = _mm256_set1_ps(1.5f);
    constexpr int kFirstShort = kLongEnd, kSecondShort = kLongEnd + 1, kSerial = kShortEnd;
    constexpr std::int32_t kM1 = kDelay[kFirstShort], kM2 = kDelay[kSecondShort];
    static_assert(kDelay[kSerial] == 1);
    const int runs = frames / 8;
    const std::int32_t start = position & kDiffuserMask;

    float* first[2];
    float* second[2];
    __m256 history1[2], history2[2];
    for (int h = 0; h < 2; ++h) {
        first[h] = rings[h] + kFirstShort * kDiffuserStride;
        second[h] = rings[h] + kSecondShort * kDiffuserStride;
        history1[h] = shortHistory<kM1>(first[h], start);
        history2[h] = shortHistory<kM2>(second[h], start);
    }
    for (int run = 0; run < runs; ++run) {
        const std::int32_t p = (start + 8 * run) & kDiffuserMask;
        if (p > kDiffuserSize - 8)
            for (int h = 0; h < 2; ++h)
                mirrorDiffuserHeads(rings[h], kLongEnd, 8);
        __m256 x[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            x[h] = _mm256_loadu_ps(wet[h] + 8 * run);
#pragma GCC unroll 8
            for (int j = 0; j < kLongEnd; ++j) {
                float* const ring = rings[h] + j * kDiffuserStride;
                const __m256 u = _mm256_loadu_ps(ring + p);
                storeRun(ring, (p + kDelay[j]) & kDiffuserMask,
                         _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(x[h], tiny), u), half));
                x[h] = _mm256_sub_ps(_mm256_mul_ps(oneAndHalf, u), _mm256_mul_ps(half, x[h]));
            }
        }
        x[0] = shortStage<kM1>(first[0], p, x[0], history1[0]);
        x[1] = shortStage<kM1>(first[1], p, x[1], history1[1]);
        x[0] = shortStage<kM2>(second[0], p, x[0], history2[0]);
        x[1] = shortStage<kM2>(second[1], p, x[1], history2[1]);
        _mm256_storeu_ps(wet[0] + 8 * run, x[0]);
        _mm256_storeu_ps(wet[1] + 8 * run, x[1]);
    }
    // The last frames of the call, frame by frame.
    for (int k = 8 * runs; k < frames; ++k) {
        const std::int32_t p = (start + k) & kDiffuserMask;
        for (int h = 0; h < 2; ++h) {
            float x = wet[h][k];
            for (int j = 0; j < kSerial; ++j)
                x = allpassStep(rings[h] + j * kDiffuserStride, p, kDelay[j], x);
            wet[h][k] = x;
        }
    }

    // Delay 1: each frame reads what the frame before wrote, kept in a register. The cross
    // pair follows frame by frame in the same loop: its rings' reads were written at least
    // 2,297 frames earlier, in an earlier call, so its two low-pass chains are independent
    // of the allpass chains and all four overlap.
    static_assert(Reverb::kCrossDelayA > Reverb::kDiffuserSize &&
                  Reverb::kCrossDelayB > Reverb::kDiffuserSize);
    float* const lastL = rings[0] + kSerial * kDiffuserStride;
    float* const lastR = rings[1] + kSerial * kDiffuserStride;
    float uL = lastL[start], uR = lastR[start];
    float sA = *cross.stateA, sB = *cross.stateB;
    float* const wetL = wet[0];
    float* const wetR = wet[1];
    for (int k = 0; k < frames; ++k) {
        const std::int32_t to = (start + k + 1) & kDiffuserMask;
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

__attribute__((target("avx2"))) bool mixLanes(const float* inLeft, const float* inRight,
                                              const float* const wet[2], float dry, float wetGain,
                                              float threshold, float* outLeft, float* outRight,
                                              int frames) {
    const __m256 dryV = _mm256_set1_ps(dry), wetV = _mm256_set1_ps(wetGain);
    const __m256 tiny = _mm256_set1_ps(1e-16f), limit = _mm256_set1_ps(threshold);
    __m256 loud = _mm256_setzero_ps();
    int k = 0;
    for (; k + 8 <= frames; k += 8) {
        const __m256 l =
            _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(dryV, _mm256_loadu_ps(inLeft + k)), tiny),
                          _mm256_mul_ps(wetV, _mm256_loadu_ps(wet[0] + k)));
        const __m256 r =
            _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(dryV, _mm256_loadu_ps(inRight + k)), tiny),
                          _mm256_mul_ps(wetV, _mm256_loadu_ps(wet[1] + k)));
        _mm256_storeu_ps(outLeft + k, l);
        _mm256_storeu_ps(outRight + k, r);
        const __m256 power = _mm256_add_ps(_mm256_mul_ps(l, l), _mm256_mul_ps(r, r));
        loud = _mm256_or_ps(loud, _mm256_cmp_ps(power, limit, _CMP_GT_OQ));
    }
    bool any = _mm256_movemask_ps(loud) != 0;
    for (; k < frames; ++k) {
        const float l = dry * inLeft[k] - 1e-16f + wetGain * wet[0][k];
        const float r = dry * inRight[k] - 1e-16f + wetGain * wet[1][k];
        outLeft[k] = l;
        outRight[k] = r;
        any |= l * l + r * r > threshold;
    }
    return any;
}

} // namespace tinelo
