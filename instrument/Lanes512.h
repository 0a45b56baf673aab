// Sixteen floats or sixteen int32 side by side in one AVX-512 register: the lane type
// of the AVX-512 kernels. Its runs are eight frames (Lanes256.h), so that sixteen comb
// lines travel as two 8x8 blocks, one per 256-bit half. Include only inside a lane
// target region (LaneTarget.h) that enables AVX-512 F, DQ and VL and AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instrument/Lanes256.h"
#include "instrument/LaneTarget.h"

namespace tinelo::lanes {

template <class Target>
struct Floats16;

template <class Target>
struct Ints16 {
    __m512i v;

    Ints16() = default;
    Ints16(__m512i x) : v(x) {}
    explicit Ints16(std::int32_t x) : v(_mm512_set1_epi32(x)) {}

    static Ints16 load(const std::int32_t* p) { return _mm512_load_si512(p); }
    static Ints16 loadu(const std::int32_t* p) { return _mm512_loadu_si512(p); }
    void storeu(std::int32_t* p) const { _mm512_storeu_si512(p, v); }
    Ints16 operator+(Ints16 b) const { return _mm512_add_epi32(v, b.v); }
    Ints16 operator-(Ints16 b) const { return _mm512_sub_epi32(v, b.v); }
    Ints16 operator&(Ints16 b) const { return _mm512_and_si512(v, b.v); }
    Ints16 operator|(Ints16 b) const { return _mm512_or_si512(v, b.v); }
    // Lanes at or past limit less limit (a position moved on within its ring).
    Ints16 wrapped(Ints16 limit) const {
        return _mm512_mask_sub_epi32(v, _mm512_cmpge_epi32_mask(v, limit.v), v, limit.v);
    }

    void store(std::int32_t* p) const { _mm512_store_si512(p, v); }
    // The lanes widened to 64 bits, at to[0..15] (aligned to 64 bytes).
    void storeWide(std::int64_t* to) const {
        _mm512_store_si512(to, _mm512_cvtepi32_epi64(_mm512_castsi512_si256(v)));
        _mm512_store_si512(to + 8, _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(v, 1)));
    }
};

template <class Target>
Floats16<Target> toFloats(Ints16<Target> a) {
    return _mm512_cvtepi32_ps(a.v);
}

template <class Target>
Ints16<Target> greaterLanes(Ints16<Target> a, Ints16<Target> b) {
    return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a.v, b.v));
}

template <class Target>
bool anyLane(Ints16<Target> a) {
    return _mm512_test_epi32_mask(a.v, a.v) != 0;
}

template <class Target>
std::uint32_t greaterBits(Ints16<Target> a, Ints16<Target> b) {
    return std::uint32_t(_mm512_cmpgt_epi32_mask(a.v, b.v));
}

template <class Target>
struct Floats16 {
    static constexpr int kWidth = 16;
    using Ints = Ints16<Target>;
    using Run = Floats8<Target>;

    struct Mask {
        __mmask16 bits;
        bool any() const { return bits != 0; }
        bool all() const { return bits == 0xFFFF; }
        Mask operator|(Mask b) const { return {__mmask16(bits | b.bits)}; }
    };

    __m512 v;

    Floats16() = default;
    Floats16(__m512 x) : v(x) {}
    explicit Floats16(float x) : v(_mm512_set1_ps(x)) {}

    static Floats16 load(const float* p) { return _mm512_load_ps(p); }
    static Floats16 loadu(const float* p) { return _mm512_loadu_ps(p); }
    void store(float* p) const { _mm512_store_ps(p, v); }
    void storeu(float* p) const { _mm512_storeu_ps(p, v); }

    Floats16 operator+(Floats16 b) const { return _mm512_add_ps(v, b.v); }
    Floats16 operator-(Floats16 b) const { return _mm512_sub_ps(v, b.v); }
    Floats16 operator*(Floats16 b) const { return _mm512_mul_ps(v, b.v); }
    Floats16 operator/(Floats16 b) const { return _mm512_div_ps(v, b.v); }
    Mask operator<(Floats16 b) const { return {_mm512_cmp_ps_mask(v, b.v, _CMP_LT_OQ)}; }
    Mask operator>(Floats16 b) const { return {_mm512_cmp_ps_mask(v, b.v, _CMP_GT_OQ)}; }

    // ---- Table reads of the voice pass (see Lanes256.h), one lane per 128-bit quarter
    static Floats16 loadQuads(const float* table, const std::int32_t* at) {
        __m512 r = _mm512_castps128_ps512(_mm_loadu_ps(table + at[0]));
        r = _mm512_insertf32x4(r, _mm_loadu_ps(table + at[4]), 1);
        r = _mm512_insertf32x4(r, _mm_loadu_ps(table + at[8]), 2);
        return _mm512_insertf32x4(r, _mm_loadu_ps(table + at[12]), 3);
    }
    static void transposeQuads(Floats16 (&r)[4]) {
        const __m512 q0 = _mm512_unpacklo_ps(r[0].v, r[1].v);
        const __m512 q1 = _mm512_unpackhi_ps(r[0].v, r[1].v);
        const __m512 q2 = _mm512_unpacklo_ps(r[2].v, r[3].v);
        const __m512 q3 = _mm512_unpackhi_ps(r[2].v, r[3].v);
        r[0] = _mm512_shuffle_ps(q0, q2, 0x44);
        r[1] = _mm512_shuffle_ps(q0, q2, 0xEE);
        r[2] = _mm512_shuffle_ps(q1, q3, 0x44);
        r[3] = _mm512_shuffle_ps(q1, q3, 0xEE);
    }
    static Floats16 loadPairs(const float* curve, const std::int32_t* j) {
        __m512 r = _mm512_castps128_ps512(pairs(curve, j));
        r = _mm512_insertf32x4(r, pairs(curve, j + 4), 1);
        r = _mm512_insertf32x4(r, pairs(curve, j + 8), 2);
        return _mm512_insertf32x4(r, pairs(curve, j + 12), 3);
    }

    // ---- Lines side by side: lines s and s + 8 of sixteen in the lower and upper halves
    static constexpr int kRuns = 2;
    static Floats16 repeatRun(Run r) { return join(r.v, r.v); }
    // The runs from base + at[0] (lower half) and base + at[8] (upper half).
    static Floats16 loadRuns(const float* base, const std::int32_t* at) {
        return join(_mm256_loadu_ps(base + at[0]), _mm256_loadu_ps(base + at[8]));
    }
    Run run(int half) const {
        if (half == 0)
            return _mm512_castps512_ps256(v);
        return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
    }
    // Transposes the two 8x8 blocks of eight rows, each within its half: the steps of
    // Floats8::transpose, each on twice the values.
    static void transposeRuns(Floats16 (&r)[8]) {
        const __m512 t0 = _mm512_unpacklo_ps(r[0].v, r[1].v),
                     t1 = _mm512_unpackhi_ps(r[0].v, r[1].v);
        const __m512 t2 = _mm512_unpacklo_ps(r[2].v, r[3].v),
                     t3 = _mm512_unpackhi_ps(r[2].v, r[3].v);
        const __m512 t4 = _mm512_unpacklo_ps(r[4].v, r[5].v),
                     t5 = _mm512_unpackhi_ps(r[4].v, r[5].v);
        const __m512 t6 = _mm512_unpacklo_ps(r[6].v, r[7].v),
                     t7 = _mm512_unpackhi_ps(r[6].v, r[7].v);
        const __m512 u0 = _mm512_shuffle_ps(t0, t2, 0x44), u1 = _mm512_shuffle_ps(t0, t2, 0xEE);
        const __m512 u2 = _mm512_shuffle_ps(t1, t3, 0x44), u3 = _mm512_shuffle_ps(t1, t3, 0xEE);
        const __m512 u4 = _mm512_shuffle_ps(t4, t6, 0x44), u5 = _mm512_shuffle_ps(t4, t6, 0xEE);
        const __m512 u6 = _mm512_shuffle_ps(t5, t7, 0x44), u7 = _mm512_shuffle_ps(t5, t7, 0xEE);
        // Per half: the lower 128-bit lanes of two rows, or their upper ones.
        const __m512i lower = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
        const __m512i upper = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
        r[0] = joinLanes(u0, lower, u4);
        r[1] = joinLanes(u1, lower, u5);
        r[2] = joinLanes(u2, lower, u6);
        r[3] = joinLanes(u3, lower, u7);
        r[4] = joinLanes(u0, upper, u4);
        r[5] = joinLanes(u1, upper, u5);
        r[6] = joinLanes(u2, upper, u6);
        r[7] = joinLanes(u3, upper, u7);
    }

private:
    static __m128 pairs(const float* curve, const std::int32_t* j) {
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadu_si64(curve + j[0])),
                            reinterpret_cast<const __m64*>(curve + j[1]));
    }
    static __m512 join(__m256 low, __m256 high) {
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)),
                                                   _mm256_castps_pd(high), 1));
    }
    // 128-bit lanes of a and b by index (in 64-bit elements).
    static __m512 joinLanes(__m512 a, __m512i index, __m512 b) {
        return _mm512_castpd_ps(
            _mm512_permutex2var_pd(_mm512_castps_pd(a), index, _mm512_castps_pd(b)));
    }
};

template <class Target>
Floats16<Target> min(Floats16<Target> a, Floats16<Target> b) {
    return _mm512_min_ps(a.v, b.v);
}

template <class Target>
Floats16<Target> max(Floats16<Target> a, Floats16<Target> b) {
    return _mm512_max_ps(a.v, b.v);
}

template <class Target>
typename Floats16<Target>::Mask notLess(Floats16<Target> a, Floats16<Target> b) {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_NLT_UQ)};
}

template <class Target>
Ints16<Target> truncate(Floats16<Target> a) {
    return _mm512_cvttps_epi32(a.v);
}

template <class Target>
Floats16<Target> evens(Floats16<Target> a, Floats16<Target> b) {
    return _mm512_shuffle_ps(a.v, b.v, 0x88);
}

template <class Target>
Floats16<Target> odds(Floats16<Target> a, Floats16<Target> b) {
    return _mm512_shuffle_ps(a.v, b.v, 0xDD);
}

} // namespace tinelo::lanes
