// Eight voices side by side in AVX2 lanes. Every lane performs the plain pass's
// operations in the same order (no fused multiply-add: the target enables AVX2 only,
// and contraction is off), so the result is bit-identical to it.
//
// A frame's work is one long chain of dependent steps (read position, sample loads,
// interpolation, integrator, curve index, curve loads, output), but from one frame to
// the next only the position, the level and the integrator carry over. The pass
// therefore runs a few dozen frames in phases, each over every frame of the run:
//   1. positions and levels: each lane's table index, fraction and level per frame;
//   2. tone reads and interpolation, times the level;
//   3. the integrators, and each value's curve index and fraction;
//   4. curve reads, times the volume;
//   5. the sums into the output, voices in index order.
// Within phases 2 and 4 the frames are independent, so the processor overlaps many of
// them. Their table indices are read back as scalars from the arrays the phase before
// wrote: by then the stores have left the store queue, whereas reading lanes back from
// a vector just stored stalls, and extracting them costs more operations.
#include <immintrin.h>

#include <cstdint>

#include "instrument/Avx2.h"
#include "instrument/SampleBlocks.h"
#include "instrument/TransferCurve.h"
#include "instrument/VoiceLaneState.h"
#include "instrument/VoicePass.h"
#include "instrument/VoiceRowSums.h"

#define TINELO_AVX2 __attribute__((target("avx2")))

namespace tinelo {

bool voiceLanesAvailable() {
    return avx2Available();
}

namespace {

constexpr int kLanes = 8;
constexpr int kMaxGroups = kMaxVoiceLanes / kLanes;
// Frames per run: the intermediate values of a run stay in the first-level cache.
constexpr int kRun = 32;

// Eight voices' per-frame state and constants, one voice per lane.
struct Lanes {
    __m256 level, position, integrator, increment, decay, volume;
    __m256i base;
};

// True when no lane can reach the loop end within a run, so that the run needs no
// check per frame. Below 2^14 each step's rounding adds at most 2^-11 to the exact
// sum, far less over a run than the margin of one sample. An infinite or NaN sum fails
// the comparison and keeps the checks.
TINELO_AVX2 inline bool farFromLoopEnd(const Lanes& v) {
    const __m256 reach = _mm256_add_ps(
        _mm256_add_ps(v.position, _mm256_mul_ps(v.increment, _mm256_set1_ps(float(kRun)))),
        _mm256_set1_ps(1.0f));
    static_assert(kLoopEnd < 16384);
    return _mm256_movemask_ps(_mm256_cmp_ps(reach, _mm256_set1_ps(float(kLoopEnd)), _CMP_LT_OQ)) ==
           0xFF;
}

// Phase 1: per frame each lane's table index, interpolation fraction and level; advances
// position and level. Without `mayWrap` the caller has made sure that no lane reaches
// the loop end within these frames.
template <bool mayWrap>
TINELO_AVX2 void stepPositions(Lanes& v, __m256i* index, __m256* fraction, __m256* level,
                               int frames) {
    const __m256 tiny = _mm256_set1_ps(1e-31f);
    const __m256 loopEnd = _mm256_set1_ps(float(kLoopEnd));
    __m256 position = v.position, gain = v.level;
    for (int f = 0; f < frames; ++f) {
        const __m256i i = _mm256_cvttps_epi32(position);
        fraction[f] = _mm256_sub_ps(_mm256_add_ps(position, tiny), _mm256_cvtepi32_ps(i));
        index[f] = _mm256_add_epi32(i, v.base);
        level[f] = gain;
        gain = _mm256_mul_ps(gain, v.decay);
        position = _mm256_add_ps(position, v.increment);
        if (!mayWrap)
            continue;
        if (_mm256_movemask_ps(_mm256_cmp_ps(position, loopEnd, _CMP_NLT_UQ))) [[unlikely]] {
            alignas(32) float wrapped[kLanes];
            _mm256_store_ps(wrapped, position);
            for (float& p : wrapped)
                if (!(p < float(kLoopEnd)))
                    p = wrapPastLoopEnd(p);
            position = _mm256_load_ps(wrapped);
        }
    }
    v.position = position;
    v.level = gain;
}

// Lanes a and a + 4's four samples from index a and a + 4 on.
TINELO_AVX2 inline __m256 sampleRow(const float* table, const std::int32_t* at, int a) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + at[a])),
                                _mm_loadu_ps(table + at[a + 4]), 1);
}

// Phase 2: the four-point Lagrange read between each lane's first two samples, times
// the level; x holds the levels on entry and the products on return.
TINELO_AVX2 void readTone(const float* table, const __m256i* index, const __m256* fraction,
                          __m256* x, int frames) {
    const __m256 tiny = _mm256_set1_ps(1e-31f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 three = _mm256_set1_ps(3.0f);
    const __m256 six = _mm256_set1_ps(6.0f);
    for (int f = 0; f < frames; ++f) {
        const __m256 t = fraction[f];
        const std::int32_t* at = reinterpret_cast<const std::int32_t*>(index + f);
        // Each lane's four samples are adjacent: one 16-byte load per lane, transposed.
        const __m256 r0 = sampleRow(table, at, 0), r1 = sampleRow(table, at, 1);
        const __m256 r2 = sampleRow(table, at, 2), r3 = sampleRow(table, at, 3);
        const __m256 q0 = _mm256_unpacklo_ps(r0, r1), q1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 q2 = _mm256_unpacklo_ps(r2, r3), q3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 s0 = _mm256_shuffle_ps(q0, q2, 0x44);
        const __m256 s1 = _mm256_shuffle_ps(q0, q2, 0xEE);
        const __m256 s2 = _mm256_shuffle_ps(q1, q3, 0x44);
        const __m256 s3 = _mm256_shuffle_ps(q1, q3, 0xEE);
        const __m256 tMinus1 = _mm256_sub_ps(t, one);
        const __m256 tMinus2 = _mm256_sub_ps(t, two);
        const __m256 a = _mm256_mul_ps(_mm256_sub_ps(one, t), s2);
        const __m256 b = _mm256_mul_ps(tMinus2, s1);
        const __m256 d = _mm256_mul_ps(_mm256_mul_ps(three, t), _mm256_add_ps(a, b));
        const __m256 e = _mm256_mul_ps(_mm256_mul_ps(tMinus1, tMinus2), s0);
        const __m256 g = _mm256_mul_ps(_mm256_sub_ps(t, three), _mm256_sub_ps(d, e));
        const __m256 h = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(t, tMinus1), tMinus2), s3);
        const __m256 u = _mm256_add_ps(_mm256_div_ps(_mm256_add_ps(g, h), six), tiny);
        x[f] = _mm256_mul_ps(u, x[f]);
    }
}

// Phase 3: the leaky integrators of G groups over `frames` frames of x; x[group][f]
// becomes the curve fraction and index[group][f] the curve index of the integrator's
// value. The integrator is the one tight recursion of the pass; the groups' recursions
// are independent and stay in registers, so stepping them together overlaps them.
//
// Lanes outside -1..1 (or NaN: max returns its second operand) are clamped to an end,
// whose index reads that end value exactly: at y = -1, T[0] + (T[1] - T[0]) * 0; at
// y = 1, T[1024] + (T[1025] - T[1024]) * 0, the guard entry repeating T[1024]. Inside
// -1..1 the clamp changes nothing, so every lane matches the plain formula.
template <int G>
TINELO_AVX2 void integrate(Lanes* v, __m256 leak, __m256* x, __m256i* index, int frames) {
    const __m256 tiny = _mm256_set1_ps(1e-31f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 scale = _mm256_set1_ps(512.0f);
    __m256 state[G];
    for (int group = 0; group < G; ++group)
        state[group] = v[group].integrator;
    for (int f = 0; f < frames; ++f)
        for (int group = 0; group < G; ++group) {
            const int at = group * kRun + f;
            state[group] =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(leak, state[group]), tiny), x[at]);
            const __m256 y = _mm256_min_ps(_mm256_max_ps(state[group], minusOne), one);
            const __m256 p = _mm256_add_ps(_mm256_mul_ps(scale, y), scale);
            const __m256i j = _mm256_cvttps_epi32(p);
            index[at] = j;
            x[at] = _mm256_sub_ps(p, _mm256_cvtepi32_ps(j));
        }
    for (int group = 0; group < G; ++group)
        v[group].integrator = state[group];
}

TINELO_AVX2 void integrateGroups(Lanes* v, int groups, __m256 leak, __m256* x, __m256i* index,
                                 int frames) {
    switch (groups) {
    case 1: return integrate<1>(v, leak, x, index, frames);
    case 2: return integrate<2>(v, leak, x, index, frames);
    case 3: return integrate<3>(v, leak, x, index, frames);
    case 4: return integrate<4>(v, leak, x, index, frames);
    case 5: return integrate<5>(v, leak, x, index, frames);
    case 6: return integrate<6>(v, leak, x, index, frames);
    case 7: return integrate<7>(v, leak, x, index, frames);
    default: return integrate<8>(v, leak, x, index, frames);
    }
}

// T[j] and T[j + 1] are adjacent: one 8-byte load per lane (unaligned for an odd j);
// [T(ja) T(ja + 1) T(jb) T(jb + 1)] for lanes a and a + 1.
TINELO_AVX2 inline __m128 curvePairs(const float* curve, const std::int32_t* j, int a) {
    return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadu_si64(curve + j[a])),
                        reinterpret_cast<const __m64*>(curve + j[a + 1]));
}

// Phase 4: the curve between T[j] and T[j + 1], times the volume; x holds the fractions
// on entry and the voice outputs on return.
TINELO_AVX2 void shape(const Lanes& lanes, const __m256i* index, __m256* x, int frames) {
    const float* curve = kTransferCurve.data();
    for (int f = 0; f < frames; ++f) {
        const std::int32_t* j = reinterpret_cast<const std::int32_t*>(index + f);
        // Rows [T(j0) T(j0+1) T(j1) T(j1+1) | T(j4) ... T(j5+1)], likewise lanes 2, 3, 6, 7.
        const __m256 w0 = _mm256_insertf128_ps(_mm256_castps128_ps256(curvePairs(curve, j, 0)),
                                               curvePairs(curve, j, 4), 1);
        const __m256 w1 = _mm256_insertf128_ps(_mm256_castps128_ps256(curvePairs(curve, j, 2)),
                                               curvePairs(curve, j, 6), 1);
        const __m256 c0 = _mm256_shuffle_ps(w0, w1, 0x88);
        const __m256 c1 = _mm256_shuffle_ps(w0, w1, 0xDD);
        const __m256 z = _mm256_add_ps(c0, _mm256_mul_ps(_mm256_sub_ps(c1, c0), x[f]));
        x[f] = _mm256_mul_ps(z, lanes.volume);
    }
}

} // namespace

TINELO_AVX2 void renderVoiceLanes(Voice* const* voices, int count, float leak, float* left,
                                  float* right, int stride, int frames) {
    const float* table = sampleBlock(0); // the five blocks lie back to back
    const int groups = (count + kLanes - 1) / kLanes;
    Lanes v[kMaxGroups];
    for (int group = 0; group < groups; ++group) {
        VoiceLaneState<kLanes> state;
        const int first = group * kLanes;
        state.load(voices + first, count - first < kLanes ? count - first : kLanes, table);
        Lanes& lanes = v[group];
        lanes.level = _mm256_load_ps(state.level);
        lanes.position = _mm256_load_ps(state.position);
        lanes.integrator = _mm256_load_ps(state.integrator);
        lanes.increment = _mm256_load_ps(state.increment);
        lanes.decay = _mm256_load_ps(state.decay);
        lanes.volume = _mm256_load_ps(state.volume);
        lanes.base = _mm256_load_si256(reinterpret_cast<const __m256i*>(state.base));
    }
    const __m256 leakLanes = _mm256_set1_ps(leak);

    __m256 run[kMaxGroups * kRun];
    __m256i index[kMaxGroups * kRun];
    __m256 fraction[kRun];
    for (int done = 0; done < frames; done += kRun) {
        const int n = frames - done < kRun ? frames - done : kRun;
        for (int group = 0; group < groups; ++group) {
            __m256* x = run + group * kRun;
            __m256i* at = index + group * kRun;
            if (farFromLoopEnd(v[group]))
                stepPositions<false>(v[group], at, fraction, x, n);
            else
                stepPositions<true>(v[group], at, fraction, x, n);
            readTone(table, at, fraction, x, n);
        }
        integrateGroups(v, groups, leakLanes, run, index, n);
        for (int group = 0; group < groups; ++group)
            shape(v[group], index + group * kRun, run + group * kRun, n);
        // Groups in voice order, so each frame still sums the voices in index order.
        const std::ptrdiff_t at = std::ptrdiff_t(done) * stride;
        for (int group = 0; group < groups; ++group) {
            const int lanes = count - group * kLanes < kLanes ? count - group * kLanes : kLanes;
            addVoiceRows(reinterpret_cast<const float*>(run + group * kRun), kLanes, lanes,
                         left + at, right + at, stride, n);
        }
    }

    for (int group = 0; group < groups; ++group) {
        VoiceLaneState<kLanes> state;
        _mm256_store_ps(state.level, v[group].level);
        _mm256_store_ps(state.position, v[group].position);
        _mm256_store_ps(state.integrator, v[group].integrator);
        const int first = group * kLanes;
        state.store(voices + first, count - first < kLanes ? count - first : kLanes);
    }
}

} // namespace tinelo
