// Eight voices side by side in AVX2 lanes. Every lane performs the plain pass's
// operations in the same order (no fused multiply-add: the target enables AVX2 only,
// and contraction is off), so the result is bit-identical to it.
#include <immintrin.h>

#include <cstdint>

#include "instrument/SampleBlocks.h"
#include "instrument/TransferCurve.h"
#include "instrument/VoicePass.h"

namespace tinelo {

bool voiceLanesAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

__attribute__((target("avx2"))) void renderVoiceLanes(Voice* const* voices, int count, float leak,
                                                      float* left, float* right, int stride,
                                                      int frames) {
  const float* table = sampleBlock(0);  // the five blocks lie back to back
  alignas(32) float level[8] = {}, position[8] = {}, increment[8] = {}, integrator[8] = {},
                    decay[8] = {}, volume[8] = {};
  alignas(32) std::int32_t base[8] = {};
  for (int lane = 0; lane < count; ++lane) {
    const Voice& v = *voices[lane];
    level[lane] = v.level;
    position[lane] = v.position;
    increment[lane] = v.increment;
    integrator[lane] = v.integrator;
    decay[lane] = v.decay;
    volume[lane] = v.volume;
    base[lane] = static_cast<std::int32_t>(v.samples - table);
  }

  __m256 vLevel = _mm256_load_ps(level);
  __m256 vPosition = _mm256_load_ps(position);
  __m256 vIntegrator = _mm256_load_ps(integrator);
  const __m256 vIncrement = _mm256_load_ps(increment);
  const __m256 vDecay = _mm256_load_ps(decay);
  const __m256 vVolume = _mm256_load_ps(volume);
  const __m256i vBase = _mm256_load_si256(reinterpret_cast<const __m256i*>(base));
  const __m256 vLeak = _mm256_set1_ps(leak);
  const __m256 tiny = _mm256_set1_ps(1e-31f);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 minusOne = _mm256_set1_ps(-1.0f);
  const __m256 two = _mm256_set1_ps(2.0f);
  const __m256 three = _mm256_set1_ps(3.0f);
  const __m256 six = _mm256_set1_ps(6.0f);
  const __m256 scale = _mm256_set1_ps(512.0f);
  const __m256 loopEnd = _mm256_set1_ps(float(kLoopEnd));
  const __m256 curveTop = _mm256_set1_ps(kTransferCurve[1024]);
  const __m256 curveBottom = _mm256_set1_ps(kTransferCurve[0]);
  const __m256i indexLow = _mm256_setzero_si256();
  const __m256i indexHigh = _mm256_set1_epi32(1024);
  const float* curve = kTransferCurve.data();
  alignas(32) float out[8];

  for (int k = 0; k < frames; ++k) {
    // Four-point Lagrange read between the first two samples.
    const __m256i i = _mm256_cvttps_epi32(vPosition);
    const __m256 t = _mm256_sub_ps(_mm256_add_ps(vPosition, tiny), _mm256_cvtepi32_ps(i));
    const __m256i at = _mm256_add_epi32(i, vBase);
    const __m256 s0 = _mm256_i32gather_ps(table, at, 4);
    const __m256 s1 = _mm256_i32gather_ps(table + 1, at, 4);
    const __m256 s2 = _mm256_i32gather_ps(table + 2, at, 4);
    const __m256 s3 = _mm256_i32gather_ps(table + 3, at, 4);
    const __m256 tMinus1 = _mm256_sub_ps(t, one);
    const __m256 tMinus2 = _mm256_sub_ps(t, two);
    const __m256 a = _mm256_mul_ps(_mm256_sub_ps(one, t), s2);
    const __m256 b = _mm256_mul_ps(tMinus2, s1);
    const __m256 d = _mm256_mul_ps(_mm256_mul_ps(three, t), _mm256_add_ps(a, b));
    const __m256 e = _mm256_mul_ps(_mm256_mul_ps(tMinus1, tMinus2), s0);
    const __m256 g = _mm256_mul_ps(_mm256_sub_ps(t, three), _mm256_sub_ps(d, e));
    const __m256 h = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(t, tMinus1), tMinus2), s3);
    const __m256 u = _mm256_add_ps(_mm256_div_ps(_mm256_add_ps(g, h), six), tiny);

    // Leaky integrator.
    const __m256 x = _mm256_mul_ps(u, vLevel);
    vIntegrator = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vLeak, vIntegrator), tiny), x);

    // Transfer curve; lanes outside -1..1 (or NaN) take an end value, and their index
    // is held inside the table before the gather.
    const __m256 p = _mm256_add_ps(_mm256_mul_ps(scale, vIntegrator), scale);
    const __m256i j = _mm256_cvttps_epi32(p);
    const __m256i jSafe = _mm256_min_epi32(_mm256_max_epi32(j, indexLow), indexHigh);
    const __m256 c0 = _mm256_i32gather_ps(curve, jSafe, 4);
    const __m256 c1 = _mm256_i32gather_ps(curve + 1, jSafe, 4);
    const __m256 frac = _mm256_sub_ps(p, _mm256_cvtepi32_ps(j));
    __m256 z = _mm256_add_ps(c0, _mm256_mul_ps(_mm256_sub_ps(c1, c0), frac));
    const __m256 inside = _mm256_cmp_ps(vIntegrator, minusOne, _CMP_GT_OQ);
    z = _mm256_blendv_ps(curveBottom, z, inside);
    const __m256 top = _mm256_cmp_ps(vIntegrator, one, _CMP_GE_OQ);
    z = _mm256_blendv_ps(z, curveTop, top);

    // Voice order within the frame, as the plain pass adds them.
    _mm256_store_ps(out, _mm256_mul_ps(z, vVolume));
    float& l = left[k * stride];
    float& r = right[k * stride];
    float sumL = l, sumR = r;
    for (int lane = 0; lane < count; ++lane) {
      sumL += out[lane];
      sumR += out[lane];
    }
    l = sumL;
    r = sumR;

    vLevel = _mm256_mul_ps(vLevel, vDecay);
    vPosition = _mm256_add_ps(vPosition, vIncrement);
    const __m256 past = _mm256_cmp_ps(vPosition, loopEnd, _CMP_NLT_UQ);
    if (_mm256_movemask_ps(past)) [[unlikely]] {
      _mm256_store_ps(position, vPosition);
      for (int lane = 0; lane < 8; ++lane)
        if (!(position[lane] < float(kLoopEnd))) position[lane] = wrapPastLoopEnd(position[lane]);
      vPosition = _mm256_load_ps(position);
    }
  }

  _mm256_store_ps(level, vLevel);
  _mm256_store_ps(position, vPosition);
  _mm256_store_ps(integrator, vIntegrator);
  for (int lane = 0; lane < count; ++lane) {
    Voice& v = *voices[lane];
    if (double(level[lane]) < kVoiceFreeLevel) {
      v.state = kVoiceFree;
      continue;
    }
    v.level = level[lane];
    v.position = position[lane];
    v.integrator = integrator[lane];
  }
}

}  // namespace tinelo
