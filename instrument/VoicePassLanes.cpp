// Eight voices side by side in AVX2 lanes. Every lane performs the plain pass's
// operations in the same order (no fused multiply-add: the target enables AVX2 only,
// and contraction is off), so the result is bit-identical to it.
//
// A frame's work is one long chain of dependent steps (read position, sample loads,
// interpolation, integrator, curve index, curve loads, output), but from one frame to
// the next only the position, the level and the integrator carry over. The pass
// therefore runs a few dozen frames in phases: first every frame's tone read (carrying
// only position and level), then every frame's integrator and curve (carrying only
// the integrator), then the sums into the output. Within a phase the processor
// overlaps many frames instead of waiting on one frame's chain at a time.
#include <immintrin.h>

#include "instrument/Avx2.h"

#include <cstdint>

#include "instrument/SampleBlocks.h"
#include "instrument/TransferCurve.h"
#include "instrument/VoicePass.h"

namespace tinelo {

bool voiceLanesAvailable() { return avx2Available(); }

namespace {

// Frames per phase: the intermediate values of a run stay in the first-level cache.
constexpr int kRun = 32;

// Eight voices' per-frame state and constants, one voice per lane.
struct Lanes {
  __m256 level, position, integrator, increment, decay, volume, leak;
  __m256i base;  // each voice's block, as an index into the whole table
};

// Lane indices, through memory: eight scalar loads issue more cheaply than the lane
// extractions (two operations and a sign extension each) that the compiler otherwise
// picks, and the pass is limited by operations issued. The empty asm keeps the stored
// vector from being read back lane by lane.
__attribute__((target("avx2"))) inline void storeIndices(__m256i indices,
                                                         std::int32_t (&at)[8]) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), indices);
  asm("" : "+m"(at));
}

// Phase one: the interpolated tone times the level, for `frames` frames, into x;
// advances position and level. Without `mayWrap` the caller has made sure that no
// lane reaches the loop end within these frames.
template <bool mayWrap>
__attribute__((target("avx2"))) void readTone(Lanes& v, const float* table, __m256* x,
                                              int frames) {
  const __m256 tiny = _mm256_set1_ps(1e-31f);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 two = _mm256_set1_ps(2.0f);
  const __m256 three = _mm256_set1_ps(3.0f);
  const __m256 six = _mm256_set1_ps(6.0f);
  const __m256 loopEnd = _mm256_set1_ps(float(kLoopEnd));
  __m256 position = v.position, level = v.level;
  for (int f = 0; f < frames; ++f) {
    // Four-point Lagrange read between the first two samples.
    const __m256i i = _mm256_cvttps_epi32(position);
    const __m256 t = _mm256_sub_ps(_mm256_add_ps(position, tiny), _mm256_cvtepi32_ps(i));
    // Each lane's four samples are adjacent: one 16-byte load per lane, transposed.
    alignas(32) std::int32_t at[8];
    storeIndices(_mm256_add_epi32(i, v.base), at);
    const __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + at[0])),
                                           _mm_loadu_ps(table + at[4]), 1);
    const __m256 r1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + at[1])),
                                           _mm_loadu_ps(table + at[5]), 1);
    const __m256 r2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + at[2])),
                                           _mm_loadu_ps(table + at[6]), 1);
    const __m256 r3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + at[3])),
                                           _mm_loadu_ps(table + at[7]), 1);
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
    x[f] = _mm256_mul_ps(u, level);

    level = _mm256_mul_ps(level, v.decay);
    position = _mm256_add_ps(position, v.increment);
    if (!mayWrap) continue;
    const __m256 past = _mm256_cmp_ps(position, loopEnd, _CMP_NLT_UQ);
    if (_mm256_movemask_ps(past)) [[unlikely]] {
      alignas(32) float wrapped[8];
      _mm256_store_ps(wrapped, position);
      for (int lane = 0; lane < 8; ++lane)
        if (!(wrapped[lane] < float(kLoopEnd))) wrapped[lane] = wrapPastLoopEnd(wrapped[lane]);
      position = _mm256_load_ps(wrapped);
    }
  }
  v.position = position;
  v.level = level;
}

// True when no lane can reach the loop end within a run, so that the run needs no
// check per frame. Below 2^14 each step's rounding adds at most 2^-11 to the exact
// sum, far less over a run than the margin of one sample. An infinite or NaN sum fails
// the comparison and keeps the checks.
__attribute__((target("avx2"))) inline bool farFromLoopEnd(const Lanes& v) {
  const __m256 reach = _mm256_add_ps(
      _mm256_add_ps(v.position, _mm256_mul_ps(v.increment, _mm256_set1_ps(float(kRun)))),
      _mm256_set1_ps(1.0f));
  static_assert(kLoopEnd < 16384);
  return _mm256_movemask_ps(_mm256_cmp_ps(reach, _mm256_set1_ps(float(kLoopEnd)), _CMP_LT_OQ)) ==
         0xFF;
}

// Phase two: integrator and transfer curve, times the volume, for `frames` frames of x
// into out, for `groups` groups of lanes at once (x and out hold kRun rows per group).
// The integrator is the one tight recursion of the pass; the groups' recursions are
// independent, so stepping them together overlaps their latencies.
__attribute__((target("avx2"))) void shape(Lanes* v, int groups, const __m256* x, __m256* out,
                                           int frames) {
  const __m256 tiny = _mm256_set1_ps(1e-31f);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 minusOne = _mm256_set1_ps(-1.0f);
  const __m256 scale = _mm256_set1_ps(512.0f);
  const float* curve = kTransferCurve.data();
  for (int f = 0; f < frames; ++f) {
    for (int group = 0; group < groups; ++group) {
      Lanes& lanes = v[group];
      const __m256 integrator = _mm256_add_ps(
          _mm256_add_ps(_mm256_mul_ps(lanes.leak, lanes.integrator), tiny), x[group * kRun + f]);
      lanes.integrator = integrator;

      // Lanes outside -1..1 (or NaN: max returns its second operand) are clamped to an
      // end, whose index reads that end value exactly: at y = -1, T[0] + (T[1] - T[0]) * 0;
      // at y = 1, T[1024] + (T[1025] - T[1024]) * 0, the guard entry repeating T[1024].
      // Inside -1..1 the clamp changes nothing, so every lane matches the plain formula.
      const __m256 y = _mm256_min_ps(_mm256_max_ps(integrator, minusOne), one);
      const __m256 p = _mm256_add_ps(_mm256_mul_ps(scale, y), scale);
      const __m256i j = _mm256_cvttps_epi32(p);
      // T[j] and T[j + 1] are adjacent: one 8-byte load per lane, transposed.
      alignas(32) std::int32_t jj[8];
      storeIndices(j, jj);
      auto pair = [curve](std::int32_t a, std::int32_t b) {
        // Unaligned 8-byte loads (an odd j is not 8-byte aligned).
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadu_si64(curve + a)),
                            reinterpret_cast<const __m64*>(curve + b));
      };
      // Rows [T(j0) T(j0+1) T(j1) T(j1+1) | T(j4) ... T(j5+1)], likewise lanes 2, 3, 6, 7.
      const __m256 w0 = _mm256_insertf128_ps(_mm256_castps128_ps256(pair(jj[0], jj[1])),
                                             pair(jj[4], jj[5]), 1);
      const __m256 w1 = _mm256_insertf128_ps(_mm256_castps128_ps256(pair(jj[2], jj[3])),
                                             pair(jj[6], jj[7]), 1);
      const __m256 c0 = _mm256_shuffle_ps(w0, w1, 0x88);
      const __m256 c1 = _mm256_shuffle_ps(w0, w1, 0xDD);
      const __m256 frac = _mm256_sub_ps(p, _mm256_cvtepi32_ps(j));
      const __m256 z = _mm256_add_ps(c0, _mm256_mul_ps(_mm256_sub_ps(c1, c0), frac));
      out[group * kRun + f] = _mm256_mul_ps(z, lanes.volume);
    }
  }
}

// Phase three: adds lanes 0..count-1 of each frame's row into both channels, in lane
// order.
__attribute__((target("avx2"))) void addRows(__m256* rows, int count, float* left, float* right,
                                             int stride, int frames) {
  int f = 0;
  if (stride == 1) {
    // Eight frames at a time: transposed, each voice's eight outputs are one vector, and
    // the voices are added into eight frames at once, still in voice order.
    for (; f + 8 <= frames; f += 8) {
      __m256(&block)[8] = *reinterpret_cast<__m256(*)[8]>(rows + f);
      transpose8(block);
      __m256 sumL = _mm256_loadu_ps(left + f);
      __m256 sumR = _mm256_loadu_ps(right + f);
      for (int lane = 0; lane < count; ++lane) {
        sumL = _mm256_add_ps(sumL, block[lane]);
        sumR = _mm256_add_ps(sumR, block[lane]);
      }
      _mm256_storeu_ps(left + f, sumL);
      _mm256_storeu_ps(right + f, sumR);
    }
  }
  alignas(32) float out[8];
  for (; f < frames; ++f) {
    _mm256_store_ps(out, rows[f]);
    float& l = left[f * stride];
    float& r = right[f * stride];
    float sumL = l, sumR = r;
    for (int lane = 0; lane < count; ++lane) {
      sumL += out[lane];
      sumR += out[lane];
    }
    l = sumL;
    r = sumR;
  }
}

}  // namespace

__attribute__((target("avx2"))) void renderVoiceLanes(Voice* const* voices, int count, float leak,
                                                      float* left, float* right, int stride,
                                                      int frames) {
  const float* table = sampleBlock(0);  // the five blocks lie back to back
  const int groups = (count + 7) / 8;
  Lanes v[kMaxVoiceLaneGroups];
  for (int group = 0; group < groups; ++group) {
    alignas(32) float level[8] = {}, position[8] = {}, increment[8] = {}, integrator[8] = {},
                      decay[8] = {}, volume[8] = {};
    alignas(32) std::int32_t base[8] = {};
    for (int lane = 0; lane < 8 && group * 8 + lane < count; ++lane) {
      const Voice& voice = *voices[group * 8 + lane];
      level[lane] = voice.level;
      position[lane] = voice.position;
      increment[lane] = voice.increment;
      integrator[lane] = voice.integrator;
      decay[lane] = voice.decay;
      volume[lane] = voice.volume;
      base[lane] = static_cast<std::int32_t>(voice.samples - table);
    }
    Lanes& lanes = v[group];
    lanes.level = _mm256_load_ps(level);
    lanes.position = _mm256_load_ps(position);
    lanes.integrator = _mm256_load_ps(integrator);
    lanes.increment = _mm256_load_ps(increment);
    lanes.decay = _mm256_load_ps(decay);
    lanes.volume = _mm256_load_ps(volume);
    lanes.leak = _mm256_set1_ps(leak);
    lanes.base = _mm256_load_si256(reinterpret_cast<const __m256i*>(base));
  }

  __m256 run[kMaxVoiceLaneGroups * kRun];
  for (int done = 0; done < frames; done += kRun) {
    const int n = frames - done < kRun ? frames - done : kRun;
    const std::ptrdiff_t at = std::ptrdiff_t(done) * stride;
    for (int group = 0; group < groups; ++group) {
      if (farFromLoopEnd(v[group]))
        readTone<false>(v[group], table, run + group * kRun, n);
      else
        readTone<true>(v[group], table, run + group * kRun, n);
    }
    shape(v, groups, run, run, n);
    // Groups in voice order, so each frame still sums the voices in index order.
    for (int group = 0; group < groups; ++group) {
      const int lanes = count - group * 8 < 8 ? count - group * 8 : 8;
      addRows(run + group * kRun, lanes, left + at, right + at, stride, n);
    }
  }

  for (int group = 0; group < groups; ++group) {
    alignas(32) float level[8], position[8], integrator[8];
    _mm256_store_ps(level, v[group].level);
    _mm256_store_ps(position, v[group].position);
    _mm256_store_ps(integrator, v[group].integrator);
    for (int lane = 0; lane < 8 && group * 8 + lane < count; ++lane) {
      Voice& voice = *voices[group * 8 + lane];
      if (double(level[lane]) < kVoiceFreeLevel) {
        voice.state = kVoiceFree;
        continue;
      }
      voice.level = level[lane];
      voice.position = position[lane];
      voice.integrator = integrator[lane];
    }
  }
}

}  // namespace tinelo
