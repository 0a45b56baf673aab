// What the engine's AVX-512 passes share: the processor check and a transpose of two
// 8x8 blocks side by side.
#pragma once

#include <immintrin.h>

namespace tinelo {

// Whether this processor (and its operating system) runs AVX-512 F and VL. Decided once
// while the library loads, so the render thread never pays for (or locks around) a
// first-use initialisation.
bool avx512Available();

// Per 256-bit half, 128-bit lanes of a and b by `index` (in 64-bit elements).
__attribute__((target("avx512f,avx512vl"))) inline __m512 joinLanes(__m512 a, __m512i index,
                                                                    __m512 b) {
  return _mm512_castpd_ps(_mm512_permutex2var_pd(_mm512_castps_pd(a), index, _mm512_castps_pd(b)));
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

}  // namespace tinelo
