// Sixteen voices side by side in AVX-512 lanes: the eight-lane pass's phases (see
// VoicePassLanes.cpp) with twice the voices per operation. Every lane performs the plain
// pass's operations in the same order (no fused multiply-add: contraction is off), so
// the result is bit-identical to it.
#include <immintrin.h>

#include <cstdint>

// GCC 12's own AVX-512 headers build some results from an uninitialised vector.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "instrument/Avx2.h"
#include "instrument/SampleBlocks.h"
#include "instrument/TransferCurve.h"
#include "instrument/VoiceLaneState.h"
#include "instrument/VoicePass.h"
#include "instrument/VoiceRowSums.h"

// Lets these functions use AVX-512 instructions; callers can check wideVoiceLanesAvailable before
// calling renderWideVoiceLanes.
#define TINELO_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx2")))

namespace tinelo {

bool wideVoiceLanesAvailable() {
    return avx512Available();
}

namespace {

constexpr int kLanes = 16;
constexpr int kMaxGroups = kMaxVoiceLanes / kLanes;
// Thirty-two frames of one sixteen-lane vector take 2 KiB, so fraction uses 2 KiB, and run and
// index each use 2 KiB per group.
constexpr int kRun = 32;

// Holds sixteen voices' state and constants, one voice per lane; only level, position and
// integrator change during a call.
struct Lanes {
    __m512 level, position, integrator, increment, decay, volume;
    __m512i base;
};

// See farFromLoopEnd in the eight-lane pass.
TINELO_AVX512 inline bool farFromLoopEnd(const Lanes& v) {
    // Example: position 100 and increment 2 reach 100 + 64 + 1 = 165. The group skips the
    // per-frame check only if every lane's reach stays below the loop end, hence the comparison
    // with the full sixteen-bit mask.
    const __m512 reach = _mm512_add_ps(
        _mm512_add_ps(v.position, _mm512_mul_ps(v.increment, _mm512_set1_ps(float(kRun)))),
        _mm512_set1_ps(1.0f));
    static_assert(kLoopEnd < 16384);
    return _mm512_cmp_ps_mask(reach, _mm512_set1_ps(float(kLoopEnd)), _CMP_LT_OQ) == 0xFFFF;
}

template <bool mayWrap>
TINELO_AVX512 void stepPositions(Lanes& v, __m512i* index, __m512* fraction, __m512* level,
                                 int frames) {
    const __m512 tiny = _mm512_set1_ps(1e-31f);
    const __m512 loopEnd = _mm512_set1_ps(float(kLoopEnd));
    __m512 position = v.position, gain = v.level;
    for (int f = 0; f < frames; ++f) {
        const __m512i i = _mm512_cvttps_epi32(position);
        // The fraction adds the tiny constant before subtracting the truncated index, as the plain
        // pass does; base then shifts each lane's index into its own block of the shared table.
        fraction[f] = _mm512_sub_ps(_mm512_add_ps(position, tiny), _mm512_cvtepi32_ps(i));
        index[f] = _mm512_add_epi32(i, v.base);
        // The level stored for frame f is the one before that frame's decay, matching the plain
        // pass.
        level[f] = gain;
        gain = _mm512_mul_ps(gain, v.decay);
        position = _mm512_add_ps(position, v.increment);
        if (!mayWrap)
            continue;
        // An unordered not-less-than comparison also catches NaN, like the plain pass's !(position
        // < end). Only the lanes it flags are wrapped, by the same scalar function, and the vector
        // is then reloaded.
        if (_mm512_cmp_ps_mask(position, loopEnd, _CMP_NLT_UQ)) [[unlikely]] {
            alignas(64) float wrapped[kLanes];
            _mm512_store_ps(wrapped, position);
            for (float& p : wrapped)
                if (!(p < float(kLoopEnd)))
                    p = wrapPastLoopEnd(p);
            position = _mm512_load_ps(wrapped);
        }
    }
    v.position = position;
    v.level = gain;
}

// Lanes a, a + 4, a + 8 and a + 12's four samples, one lane per quarter.
TINELO_AVX512 inline __m512 sampleRow(const float* table, const std::int32_t* at, int a) {
    // Quarter q holds lane a + 4q's samples i to i + 3, loaded with one unaligned 16-byte load
    // each.
    __m512 r = _mm512_castps128_ps512(_mm_loadu_ps(table + at[a]));
    r = _mm512_insertf32x4(r, _mm_loadu_ps(table + at[a + 4]), 1);
    r = _mm512_insertf32x4(r, _mm_loadu_ps(table + at[a + 8]), 2);
    return _mm512_insertf32x4(r, _mm_loadu_ps(table + at[a + 12]), 3);
}

TINELO_AVX512 void readTone(const float* table, const __m512i* index, const __m512* fraction,
                            __m512* x, int frames) {
    const __m512 tiny = _mm512_set1_ps(1e-31f);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 two = _mm512_set1_ps(2.0f);
    const __m512 three = _mm512_set1_ps(3.0f);
    const __m512 six = _mm512_set1_ps(6.0f);
    for (int f = 0; f < frames; ++f) {
        const __m512 t = fraction[f];
        const std::int32_t* at = reinterpret_cast<const std::int32_t*>(index + f);
        const __m512 r0 = sampleRow(table, at, 0), r1 = sampleRow(table, at, 1);
        const __m512 r2 = sampleRow(table, at, 2), r3 = sampleRow(table, at, 3);
        // The unpacks and shuffles transpose rows 0 to 3, so that s0 to s3 hold each lane's first
        // to fourth sample, with lanes in order within every quarter.
        const __m512 q0 = _mm512_unpacklo_ps(r0, r1), q1 = _mm512_unpackhi_ps(r0, r1);
        const __m512 q2 = _mm512_unpacklo_ps(r2, r3), q3 = _mm512_unpackhi_ps(r2, r3);
        const __m512 s0 = _mm512_shuffle_ps(q0, q2, 0x44);
        const __m512 s1 = _mm512_shuffle_ps(q0, q2, 0xEE);
        const __m512 s2 = _mm512_shuffle_ps(q1, q3, 0x44);
        const __m512 s3 = _mm512_shuffle_ps(q1, q3, 0xEE);
        const __m512 tMinus1 = _mm512_sub_ps(t, one);
        const __m512 tMinus2 = _mm512_sub_ps(t, two);
        // This is the Lagrange form through nodes 0 to 3, nested. At t = 0, g = 6 s0 and h = 0, so
        // u is s0 plus the tiny constant; at t = 1, g = 6 s1 and u is s1 plus the tiny constant.
        // Regrouping these products would change the rounding.
        const __m512 a = _mm512_mul_ps(_mm512_sub_ps(one, t), s2);
        const __m512 b = _mm512_mul_ps(tMinus2, s1);
        const __m512 d = _mm512_mul_ps(_mm512_mul_ps(three, t), _mm512_add_ps(a, b));
        const __m512 e = _mm512_mul_ps(_mm512_mul_ps(tMinus1, tMinus2), s0);
        const __m512 g = _mm512_mul_ps(_mm512_sub_ps(t, three), _mm512_sub_ps(d, e));
        const __m512 h = _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(t, tMinus1), tMinus2), s3);
        const __m512 u = _mm512_add_ps(_mm512_div_ps(_mm512_add_ps(g, h), six), tiny);
        // On entry x holds the levels that stepPositions wrote; it now holds each frame's
        // integrator input.
        x[f] = _mm512_mul_ps(u, x[f]);
    }
}

// See integrate in the eight-lane pass, also for the clamp at the curve's ends.
template <int G>
TINELO_AVX512 void integrate(Lanes* v, __m512 leak, __m512* x, __m512i* index, int frames) {
    const __m512 tiny = _mm512_set1_ps(1e-31f);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 minusOne = _mm512_set1_ps(-1.0f);
    const __m512 scale = _mm512_set1_ps(512.0f);
    __m512 state[G];
    for (int group = 0; group < G; ++group)
        state[group] = v[group].integrator;
    // Frames run in the outer loop and groups in the inner one, so the groups' independent
    // recursions interleave. The index at = group * kRun + f addresses the same per-group blocks
    // the earlier phases wrote.
    for (int f = 0; f < frames; ++f)
        for (int group = 0; group < G; ++group) {
            const int at = group * kRun + f;
            state[group] =
                _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(leak, state[group]), tiny), x[at]);
            // Example: y = 0.5 gives p = 768, index 768 and fraction 0; y = 1 gives index 1024,
            // which reads T[1024] and the guard entry T[1025].
            const __m512 y = _mm512_min_ps(_mm512_max_ps(state[group], minusOne), one);
            const __m512 p = _mm512_add_ps(_mm512_mul_ps(scale, y), scale);
            const __m512i j = _mm512_cvttps_epi32(p);
            index[at] = j;
            x[at] = _mm512_sub_ps(p, _mm512_cvtepi32_ps(j));
        }
    for (int group = 0; group < G; ++group)
        v[group].integrator = state[group];
}

TINELO_AVX512 void integrateGroups(Lanes* v, int groups, __m512 leak, __m512* x, __m512i* index,
                                   int frames) {
    // One to three groups each get their own instantiation; any other count takes the four-group
    // one.
    switch (groups) {
    case 1: return integrate<1>(v, leak, x, index, frames);
    case 2: return integrate<2>(v, leak, x, index, frames);
    case 3: return integrate<3>(v, leak, x, index, frames);
    default: return integrate<4>(v, leak, x, index, frames);
    }
}

// [T(ja) T(ja + 1) T(jb) T(jb + 1)] for lanes a and b = a + 1 (see curvePairs in the
// eight-lane pass).
TINELO_AVX512 inline __m128 curvePairs(const float* curve, const std::int32_t* j, int a) {
    // Puts eight bytes from T[ja] into the low half and eight bytes from T[jb] into the high half.
    return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadu_si64(curve + j[a])),
                        reinterpret_cast<const __m64*>(curve + j[a + 1]));
}

// The pairs of lanes a and a + 1, a + 4 and a + 5, a + 8 and a + 9, a + 12 and a + 13.
TINELO_AVX512 inline __m512 curveRow(const float* curve, const std::int32_t* j, int a) {
    // Quarter q carries the pairs for lanes a + 4q and a + 4q + 1.
    __m512 r = _mm512_castps128_ps512(curvePairs(curve, j, a));
    r = _mm512_insertf32x4(r, curvePairs(curve, j, a + 4), 1);
    r = _mm512_insertf32x4(r, curvePairs(curve, j, a + 8), 2);
    return _mm512_insertf32x4(r, curvePairs(curve, j, a + 12), 3);
}

TINELO_AVX512 void shape(const Lanes& lanes, const __m512i* index, __m512* x, int frames) {
    const float* curve = kTransferCurve.data();
    for (int f = 0; f < frames; ++f) {
        const std::int32_t* j = reinterpret_cast<const std::int32_t*>(index + f);
        const __m512 w0 = curveRow(curve, j, 0), w1 = curveRow(curve, j, 2);
        // Selector 0x88 takes elements 0 and 2 of each quarter of w0 and then w1, giving T(j) for
        // lanes 4q to 4q + 3 in order; selector 0xDD takes elements 1 and 3, giving T(j + 1).
        const __m512 c0 = _mm512_shuffle_ps(w0, w1, 0x88);
        const __m512 c1 = _mm512_shuffle_ps(w0, w1, 0xDD);
        // Steps linearly between the two entries by the fraction, then multiplies by the voice's
        // volume.
        const __m512 z = _mm512_add_ps(c0, _mm512_mul_ps(_mm512_sub_ps(c1, c0), x[f]));
        x[f] = _mm512_mul_ps(z, lanes.volume);
    }
}

} // namespace

TINELO_AVX512 void renderWideVoiceLanes(Voice* const* voices, int count, float leak, float* left,
                                        float* right, int stride, int frames) {
    const float* table = sampleBlock(0); // the five blocks lie back to back
    // Example: 20 voices make two groups, and the second group loads four voices.
    const int groups = (count + kLanes - 1) / kLanes;
    Lanes v[kMaxGroups];
    for (int group = 0; group < groups; ++group) {
        VoiceLaneState<kLanes> state;
        const int first = group * kLanes;
        // The last group loads only the voices that remain.
        state.load(voices + first, count - first < kLanes ? count - first : kLanes, table);
        Lanes& lanes = v[group];
        lanes.level = _mm512_load_ps(state.level);
        lanes.position = _mm512_load_ps(state.position);
        lanes.integrator = _mm512_load_ps(state.integrator);
        lanes.increment = _mm512_load_ps(state.increment);
        lanes.decay = _mm512_load_ps(state.decay);
        lanes.volume = _mm512_load_ps(state.volume);
        lanes.base = _mm512_load_si512(state.base);
    }
    const __m512 leakLanes = _mm512_set1_ps(leak);

    __m512 run[kMaxGroups * kRun];
    __m512i index[kMaxGroups * kRun];
    __m512 fraction[kRun];
    // Example: 70 frames run as blocks of 32, 32 and 6.
    for (int done = 0; done < frames; done += kRun) {
        const int n = frames - done < kRun ? frames - done : kRun;
        // Phases 1 and 2 run back to back for each group, so the single fraction array serves
        // every group in turn.
        for (int group = 0; group < groups; ++group) {
            __m512* x = run + group * kRun;
            __m512i* at = index + group * kRun;
            if (farFromLoopEnd(v[group]))
                stepPositions<false>(v[group], at, fraction, x, n);
            else
                stepPositions<true>(v[group], at, fraction, x, n);
            readTone(table, at, fraction, x, n);
        }
        // The integrators take every group's tone input, so phase 3 starts only after all groups
        // have been read.
        integrateGroups(v, groups, leakLanes, run, index, n);
        for (int group = 0; group < groups; ++group)
            shape(v[group], index + group * kRun, run + group * kRun, n);
        // Each group's two halves in voice order, so each frame sums the voices in index
        // order.
        const std::ptrdiff_t at = std::ptrdiff_t(done) * stride;
        // Each call sums at most eight voices from rows sixteen floats apart. For 20 voices the
        // calls start at group 0 lane 0, then group 0 lane 8, then group 1 lane 0, the last with
        // four voices.
        for (int first = 0; first < count; first += 8) {
            const float* rows =
                reinterpret_cast<const float*>(run + first / kLanes * kRun) + first % kLanes;
            addVoiceRows(rows, kLanes, count - first < 8 ? count - first : 8, left + at, right + at,
                         stride, n);
        }
    }

    // Only the three changing fields are written back; store receives how many lanes hold real
    // voices.
    for (int group = 0; group < groups; ++group) {
        VoiceLaneState<kLanes> state;
        _mm512_store_ps(state.level, v[group].level);
        _mm512_store_ps(state.position, v[group].position);
        _mm512_store_ps(state.integrator, v[group].integrator);
        const int first = group * kLanes;
        state.store(voices + first, count - first < kLanes ? count - first : kLanes);
    }
}

} // namespace tinelo
