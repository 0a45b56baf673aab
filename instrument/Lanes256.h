// Eight floats or eight int32 side by side in one AVX register: the lane type of the
// AVX2 kernels, and the run type (eight frames of one delay line) of the AVX2 and AVX-512
// reverb kernels. Include only inside a lane target region (LaneTarget.h); Target is the
// region's own tag type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instrument/LaneTarget.h"

namespace tinelo::lanes {

template <class Target>
struct Floats8;

template <class Target>
struct Ints8 {
    __m256i v;

    Ints8() = default;
    Ints8(__m256i x) : v(x) {}
    explicit Ints8(std::int32_t x) : v(_mm256_set1_epi32(x)) {}

    static Ints8 load(const std::int32_t* p) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    }
    static Ints8 loadu(const std::int32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    void storeu(std::int32_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    Ints8 operator+(Ints8 b) const { return _mm256_add_epi32(v, b.v); }
    Ints8 operator-(Ints8 b) const { return _mm256_sub_epi32(v, b.v); }
    Ints8 operator&(Ints8 b) const { return _mm256_and_si256(v, b.v); }
    Ints8 operator|(Ints8 b) const { return _mm256_or_si256(v, b.v); }
    // Lanes at or past limit less limit (a position moved on within its ring).
    Ints8 wrapped(Ints8 limit) const {
        return _mm256_sub_epi32(v, _mm256_andnot_si256(_mm256_cmpgt_epi32(limit.v, v), limit.v));
    }

    void store(std::int32_t* p) const { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
    // The lanes widened to 64 bits, at to[0..7] (aligned to 32 bytes).
    void storeWide(std::int64_t* to) const {
        _mm256_store_si256(reinterpret_cast<__m256i*>(to),
                           _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + 4),
                           _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
    }
};

template <class Target>
Floats8<Target> toFloats(Ints8<Target> a) {
    return _mm256_cvtepi32_ps(a.v);
}

// All ones in the lanes where a is greater than b.
template <class Target>
Ints8<Target> greaterLanes(Ints8<Target> a, Ints8<Target> b) {
    return _mm256_cmpgt_epi32(a.v, b.v);
}

// Whether any lane is not 0.
template <class Target>
bool anyLane(Ints8<Target> a) {
    return !_mm256_testz_si256(a.v, a.v);
}

// Bit i set where lane i of a is greater than lane i of b.
template <class Target>
std::uint32_t greaterBits(Ints8<Target> a, Ints8<Target> b) {
    return std::uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a.v, b.v))));
}

template <class Target>
struct Floats8 {
    static constexpr int kWidth = 8;
    using Ints = Ints8<Target>;
    using Run = Floats8; // a run of eight frames is one vector

    struct Mask {
        __m256 bits;
        bool any() const { return _mm256_movemask_ps(bits) != 0; }
        bool all() const { return _mm256_movemask_ps(bits) == 0xFF; }
        Mask operator|(Mask b) const { return {_mm256_or_ps(bits, b.bits)}; }
    };

    __m256 v;

    Floats8() = default;
    Floats8(__m256 x) : v(x) {}
    explicit Floats8(float x) : v(_mm256_set1_ps(x)) {}

    static Floats8 load(const float* p) { return _mm256_load_ps(p); }
    static Floats8 loadu(const float* p) { return _mm256_loadu_ps(p); }
    void store(float* p) const { _mm256_store_ps(p, v); }
    void storeu(float* p) const { _mm256_storeu_ps(p, v); }

    Floats8 operator+(Floats8 b) const { return _mm256_add_ps(v, b.v); }
    Floats8 operator-(Floats8 b) const { return _mm256_sub_ps(v, b.v); }
    Floats8 operator*(Floats8 b) const { return _mm256_mul_ps(v, b.v); }
    Floats8 operator/(Floats8 b) const { return _mm256_div_ps(v, b.v); }
    Mask operator<(Floats8 b) const { return {_mm256_cmp_ps(v, b.v, _CMP_LT_OQ)}; }
    Mask operator>(Floats8 b) const { return {_mm256_cmp_ps(v, b.v, _CMP_GT_OQ)}; }

    // ---- Table reads of the voice pass
    // Four adjacent floats from table + at[0] and table + at[4], one per 128-bit half.
    static Floats8 loadQuads(const float* table, const std::int32_t* at) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + at[0])),
                                    _mm_loadu_ps(table + at[4]), 1);
    }
    // Within each 128-bit half, the 4x4 transpose of r[0..3].
    static void transposeQuads(Floats8 (&r)[4]) {
        const __m256 q0 = _mm256_unpacklo_ps(r[0].v, r[1].v);
        const __m256 q1 = _mm256_unpackhi_ps(r[0].v, r[1].v);
        const __m256 q2 = _mm256_unpacklo_ps(r[2].v, r[3].v);
        const __m256 q3 = _mm256_unpackhi_ps(r[2].v, r[3].v);
        r[0] = _mm256_shuffle_ps(q0, q2, 0x44);
        r[1] = _mm256_shuffle_ps(q0, q2, 0xEE);
        r[2] = _mm256_shuffle_ps(q1, q3, 0x44);
        r[3] = _mm256_shuffle_ps(q1, q3, 0xEE);
    }
    // [T(j0) T(j0 + 1) T(j1) T(j1 + 1) | T(j4) T(j4 + 1) T(j5) T(j5 + 1)]: T[j] and T[j + 1]
    // are adjacent, one 8-byte load each (unaligned for an odd j).
    static Floats8 loadPairs(const float* curve, const std::int32_t* j) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(curve, j)), pairs(curve, j + 4),
                                    1);
    }

    // ---- Runs of eight frames
    // Eight frames `stride` apart.
    static Floats8 strided(const float* p, int stride) {
        if (stride == 1)
            return loadu(p);
        return _mm256_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride], p[4 * stride],
                              p[5 * stride], p[6 * stride], p[7 * stride]);
    }
    // Lane i takes lane (i - M) mod 8.
    template <int M>
    Floats8 rotateUp() const {
        const __m256i from = _mm256_setr_epi32((0 - M) & 7, (1 - M) & 7, (2 - M) & 7, (3 - M) & 7,
                                               (4 - M) & 7, (5 - M) & 7, (6 - M) & 7, (7 - M) & 7);
        return _mm256_permutevar8x32_ps(v, from);
    }
    // Lanes below M from low, the others from high.
    template <int M>
    static Floats8 takeUpper(Floats8 low, Floats8 high) {
        return _mm256_blend_ps(low.v, high.v, (0xFF << M) & 0xFF);
    }
    // Transposes eight rows of eight floats.
    static void transpose(Floats8 (&r)[8]) {
        const __m256 t0 = _mm256_unpacklo_ps(r[0].v, r[1].v),
                     t1 = _mm256_unpackhi_ps(r[0].v, r[1].v);
        const __m256 t2 = _mm256_unpacklo_ps(r[2].v, r[3].v),
                     t3 = _mm256_unpackhi_ps(r[2].v, r[3].v);
        const __m256 t4 = _mm256_unpacklo_ps(r[4].v, r[5].v),
                     t5 = _mm256_unpackhi_ps(r[4].v, r[5].v);
        const __m256 t6 = _mm256_unpacklo_ps(r[6].v, r[7].v),
                     t7 = _mm256_unpackhi_ps(r[6].v, r[7].v);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
        r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
        r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
        r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
        r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
        r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
        r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
        r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
        r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
    }

    // ---- Lines side by side (the comb bank): one run per vector
    static constexpr int kRuns = 1;
    static Floats8 repeatRun(Run r) { return r; }
    // Runs from base + at[0], base + at[8], ...: one here.
    static Floats8 loadRuns(const float* base, const std::int32_t* at) {
        return loadu(base + at[0]);
    }
    Run run(int) const { return *this; }
    // Transposes each run's block of eight rows: one 8x8 block here.
    static void transposeRuns(Floats8 (&r)[8]) { transpose(r); }

private:
    static __m128 pairs(const float* curve, const std::int32_t* j) {
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadu_si64(curve + j[0])),
                            reinterpret_cast<const __m64*>(curve + j[1]));
    }
};

// The processor's min and max: b wherever either lane is NaN.
template <class Target>
Floats8<Target> min(Floats8<Target> a, Floats8<Target> b) {
    return _mm256_min_ps(a.v, b.v);
}

template <class Target>
Floats8<Target> max(Floats8<Target> a, Floats8<Target> b) {
    return _mm256_max_ps(a.v, b.v);
}

// !(a < b): also where either is NaN.
template <class Target>
typename Floats8<Target>::Mask notLess(Floats8<Target> a, Floats8<Target> b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_NLT_UQ)};
}

template <class Target>
Ints8<Target> truncate(Floats8<Target> a) {
    return _mm256_cvttps_epi32(a.v);
}

// The even and the odd floats of each 128-bit half of a, then b.
template <class Target>
Floats8<Target> evens(Floats8<Target> a, Floats8<Target> b) {
    return _mm256_shuffle_ps(a.v, b.v, 0x88);
}

template <class Target>
Floats8<Target> odds(Floats8<Target> a, Floats8<Target> b) {
    return _mm256_shuffle_ps(a.v, b.v, 0xDD);
}

} // namespace tinelo::lanes
