// Comb lines sixteen side by side with AVX-512: the eight-line pass's method (see
// ReverbLanes.cpp) with lines s and s + 8 of a group of sixteen in the lower and upper
// halves of one register, so that every transpose step and every step of the damping
// recursion moves twice the values per instruction. Taps are still eight frames of one
// line, added to the wet sums line by line, in line order.
#include <immintrin.h>

// GCC 12's own AVX-512 intrinsics trip its maybe-uninitialized check (their "undefined"
// vectors); nothing here reads an undefined value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "instrument/Avx2.h"
#include "instrument/CombRuns.h"
#include "instrument/Reverb.h"
#include "instrument/ReverbLanes.h"

namespace tinelo {
namespace {

constexpr std::int32_t kLineSize = Reverb::kLineSize;
constexpr std::int32_t kLineMask = kLineSize - 1;
constexpr int kLines = Reverb::kLines;
constexpr int kStride = Reverb::kLineStride;

// Per 256-bit half, 128-bit lanes of a and b by `index` (in 64-bit elements).
__attribute__((target("avx512f,avx512vl"))) inline __m512 joinLanes(__m512 a, __m512i index,
                                                                    __m512 b) {
    return _mm512_castpd_ps(
        _mm512_permutex2var_pd(_mm512_castps_pd(a), index, _mm512_castps_pd(b)));
}

// Transposes the two 8x8 blocks that eight rows hold in their lower and upper halves,
// each within its half: the same steps as transpose8, each on twice the values.
__attribute__((target("avx512f,avx512vl"))) inline void transpose8x2(__m512 (&r)[8]) {
    const __m512 t0 = _mm512_unpacklo_ps(r[0], r[1]), t1 = _mm512_unpackhi_ps(r[0], r[1]);
    const __m512 t2 = _mm512_unpacklo_ps(r[2], r[3]), t3 = _mm512_unpackhi_ps(r[2], r[3]);
    const __m512 t4 = _mm512_unpacklo_ps(r[4], r[5]), t5 = _mm512_unpackhi_ps(r[4], r[5]);
    const __m512 t6 = _mm512_unpacklo_ps(r[6], r[7]), t7 = _mm512_unpackhi_ps(r[6], r[7]);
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

} // namespace

bool reverbSixteenLanesAvailable() {
    return avx512Available();
}

__attribute__((target("avx512f,avx512vl"))) void runCombLanes16(const CombBank& bank,
                                                                std::int32_t position,
                                                                const float* input, int stride,
                                                                float* wet, int frames) {
    constexpr int kGroups = kLines / 16;
    const __m512 e = _mm512_set1_ps(bank.damping);
    const __m512i mask = _mm512_set1_epi32(kLineMask);
    const __m512i lastWhole = _mm512_set1_epi32(kLineSize - 8);
    float* const lines = bank.lines;
    __m512 z[kGroups], f[kGroups];
    __m512i d[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        z[g] = _mm512_loadu_ps(bank.state + 16 * g);
        f[g] = _mm512_loadu_ps(bank.feedback + 16 * g);
        d[g] = _mm512_loadu_si512(bank.length + 16 * g);
    }

    int k = 0;
    for (; k + 8 <= frames; k += 8) {
        const std::int32_t p = (position + k) & kLineMask;
        const std::int32_t t = (p + bank.tap) & kLineMask;
        if (p > kLineSize - 8 || t > kLineSize - 8)
            mirrorCombHeads(lines, 8);
        const __m256 inPlus = combRunInput(input, k, stride);
        const __m512 inPlusTwice = _mm512_castpd_ps(_mm512_insertf64x4(
            _mm512_castps_pd(_mm512_castps256_ps512(inPlus)), _mm256_castps_pd(inPlus), 1));
        const __m512i pv = _mm512_set1_epi32(p);
        alignas(64) std::int64_t to[kLines];
        std::uint32_t crossing = 0;
        for (int g = 0; g < kGroups; ++g) {
            const __m512i w = _mm512_and_si512(_mm512_add_epi32(pv, d[g]), mask);
            _mm512_store_si512(to + 16 * g, _mm512_cvtepi32_epi64(_mm512_castsi512_si256(w)));
            _mm512_store_si512(to + 16 * g + 8,
                               _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(w, 1)));
            crossing |= std::uint32_t(_mm512_cmpgt_epi32_mask(w, lastWhole)) << (16 * g);
        }
        // The stores below take their offsets from memory as they are: cheaper than moving
        // them out of vector registers one by one, which the compiler would otherwise do.
        asm volatile("" : : "r"(to) : "memory");
        __m256 sum = _mm256_loadu_ps(wet + k);
#pragma GCC unroll 2
        for (int g = 0; g < kGroups; ++g) {
            float* const group = lines + 16 * g * kStride;
            __m512 rows[8];
#pragma GCC unroll 8
            for (int s = 0; s < 8; ++s) {
                const __m512 pair = _mm512_castpd_ps(_mm512_insertf64x4(
                    _mm512_castps_pd(
                        _mm512_castps256_ps512(_mm256_loadu_ps(group + s * kStride + p))),
                    _mm256_castps_pd(_mm256_loadu_ps(group + (s + 8) * kStride + p)), 1));
                rows[s] = _mm512_add_ps(inPlusTwice, pair);
            }
            transpose8x2(rows);
            // Row r now holds frame r of the sixteen lines.
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r) {
                const __m512 x = rows[r];
                z[g] = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(z[g], x), e), x);
                rows[r] = _mm512_mul_ps(z[g], f[g]);
            }
            transpose8x2(rows);
#pragma GCC unroll 8
            for (int s = 0; s < 8; ++s) {
                _mm256_storeu_ps(group + s * kStride + to[16 * g + s],
                                 _mm512_castps512_ps256(rows[s]));
                _mm256_storeu_pd(
                    reinterpret_cast<double*>(group + (s + 8) * kStride + to[16 * g + s + 8]),
                    _mm512_extractf64x4_pd(_mm512_castps_pd(rows[s]), 1));
            }
#pragma GCC unroll 16
            for (int s = 0; s < 16; ++s) {
                const __m256 tapped = _mm256_loadu_ps(group + s * kStride + t);
                sum = (s & 1) ? _mm256_sub_ps(sum, tapped) : _mm256_add_ps(sum, tapped);
            }
        }
        _mm256_storeu_ps(wet + k, sum);
        if (crossing != 0) [[unlikely]]
            copyCrossingRuns(lines, to, crossing);
    }
    for (int g = 0; g < kGroups; ++g)
        _mm512_storeu_ps(bank.state + 16 * g, z[g]);
    if (k < frames)
        runCombLanes(bank, (position + k) & kLineMask, input + k * stride, stride, wet + k,
                     frames - k);
}

} // namespace tinelo
