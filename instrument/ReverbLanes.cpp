// Comb lines eight side by side, diffusers eight frames at a time.
//
// Comb lines: line s reads its slots p..p+7 (written at least 1,069 frames earlier),
// runs its damping recursion over those eight frames, writes p+d..p+d+7 and reads its
// tap at p+t..p+t+7 (written at least 9 frames earlier). Eight frames of eight lines
// are therefore loaded as eight rows, transposed so that the recursion steps all
// eight lines at once, and transposed back for the writes; the taps are already eight
// frames of one line and are added to the wet sums line by line, in line order. Eight
// frames whose slots cross the ring's end, and the last frames of a call, take the
// per-frame loop.
//
// Diffusers: an allpass of delay m >= 8 reads slots written at least eight frames
// earlier, so eight frames are one vector; shorter ones run frame by frame.
#include "instrument/ReverbLanes.h"

#include <immintrin.h>

#include "instrument/Avx2.h"
#include "instrument/Reverb.h"

namespace tinelo {

bool reverbLanesAvailable() { return avx2Available(); }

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

// Copies the first `count` slots of every line into the pad after its end, so that a
// run read from the last slots on continues into them.
inline void mirrorHeads(float* lines, int count) {
  for (int s = 0; s < kLines; ++s)
    for (int i = 0; i < count; ++i) lines[s * kStride + kLineSize + i] = lines[s * kStride + i];
}

}  // namespace

// The rings' slots proper are always current. Runs that cross a ring's end:
// - reads (slots p.. and p + tap.., shared by all lines) go on into the pad after the
//   end, which is refreshed from the first slots just before such a run: those slots
//   were written at least nine frames before, so in an earlier run;
// - a write is stored once at its slot and once 4,096 floats lower, where its part past
//   the end lands on the first slots and the rest in the pad before (never read).
__attribute__((target("avx2"))) void runCombLanes(const CombBank& bank, std::int32_t position,
                                                  const float* input, int stride, float* wet,
                                                  int frames) {
  constexpr int kGroups = kLines / 8;
  const __m256 e = _mm256_set1_ps(bank.damping);
  const __m256 tiny = _mm256_set1_ps(1e-16f);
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
    if (p > kLineSize - 8 || t > kLineSize - 8) mirrorHeads(lines, 8);
    const __m256 in =
        stride == 1 ? _mm256_loadu_ps(input + k)
                    : _mm256_setr_ps(input[k * stride], input[(k + 1) * stride],
                                     input[(k + 2) * stride], input[(k + 3) * stride],
                                     input[(k + 4) * stride], input[(k + 5) * stride],
                                     input[(k + 6) * stride], input[(k + 7) * stride]);
    const __m256 inPlus = _mm256_add_ps(in, tiny);
    const __m256i pv = _mm256_set1_epi32(p);
    __m256 sum = _mm256_loadu_ps(wet + k);
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      float* const group = lines + 8 * g * kStride;
      alignas(32) std::int32_t w[8];
      const __m256i wv = _mm256_and_si256(_mm256_add_epi32(pv, d[g]), mask);
      _mm256_store_si256(reinterpret_cast<__m256i*>(w), wv);
      const int crossing = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(wv, lastWhole)));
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
      for (int s = 0; s < 8; ++s) _mm256_storeu_ps(group + s * kStride + w[s], rows[s]);
      if (crossing != 0)
        for (int s = 0; s < 8; ++s)
          if (crossing & (1 << s)) _mm256_storeu_ps(group + s * kStride + w[s] - kLineSize, rows[s]);
#pragma GCC unroll 8
      for (int s = 0; s < 8; ++s) {
        const __m256 tapped = _mm256_loadu_ps(group + s * kStride + t);
        sum = (s & 1) ? _mm256_sub_ps(sum, tapped) : _mm256_add_ps(sum, tapped);
      }
    }
    _mm256_storeu_ps(wet + k, sum);
  }
  for (int g = 0; g < kGroups; ++g) _mm256_storeu_ps(bank.state + 8 * g, z[g]);
  if (k < frames)
    combFrames(bank, 0, kLines, bank.state, (position + k) & kLineMask, input + k * stride, stride,
               wet + k, frames - k);
}

__attribute__((target("avx2"))) void runDiffuserLanes(float* const rings[2],
                                                      const std::int32_t* lengths, int stages,
                                                      std::int32_t position,
                                                      float* const wet[2], int frames) {
  const __m256 tiny = _mm256_set1_ps(1e-16f);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 oneAndHalf = _mm256_set1_ps(1.5f);
  // The long stages come first; from the first one shorter than eight frames on, the
  // stages run frame by frame.
  int longStages = 0;
  while (longStages < stages && lengths[longStages] >= 8) ++longStages;
  for (int h = 0; h < 2; ++h)
    for (int j = 0; j < longStages; ++j) {
      float* ring = rings[h] + j * Reverb::kDiffuserStride;
      float* w = wet[h];
      const std::int32_t m = lengths[j];
      std::int32_t p = position & kDiffuserMask;
      int k = 0;
      for (; k + 8 <= frames; k += 8) {
        const std::int32_t to = (p + m) & kDiffuserMask;
        if (p <= 2048 - 8 && to <= 2048 - 8) {
          const __m256 u = _mm256_loadu_ps(ring + p);
          const __m256 in = _mm256_loadu_ps(w + k);
          _mm256_storeu_ps(ring + to,
                           _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(in, tiny), u), half));
          _mm256_storeu_ps(w + k,
                           _mm256_sub_ps(_mm256_mul_ps(oneAndHalf, u), _mm256_mul_ps(half, in)));
          p = (p + 8) & kDiffuserMask;
          continue;
        }
        for (int i = k; i < k + 8; ++i) {
          const float u = ring[p];
          ring[(p + m) & kDiffuserMask] = (w[i] + 1e-16f + u) * 0.5f;
          w[i] = 1.5f * u - 0.5f * w[i];
          p = (p + 1) & kDiffuserMask;
        }
      }
      for (; k < frames; ++k) {
        const float u = ring[p];
        ring[(p + m) & kDiffuserMask] = (w[k] + 1e-16f + u) * 0.5f;
        w[k] = 1.5f * u - 0.5f * w[k];
        p = (p + 1) & kDiffuserMask;
      }
    }
  // The short stages are tight recursions: both channels and every short stage in one
  // loop, so that their chains overlap. A frame passes the stages in order.
  std::int32_t p = position & kDiffuserMask;
  for (int k = 0; k < frames; ++k) {
    for (int h = 0; h < 2; ++h) {
      float x = wet[h][k];
      for (int j = longStages; j < stages; ++j) {
        float* ring = rings[h] + j * Reverb::kDiffuserStride;
        const float u = ring[p];
        ring[(p + lengths[j]) & kDiffuserMask] = (x + 1e-16f + u) * 0.5f;
        x = 1.5f * u - 0.5f * x;
      }
      wet[h][k] = x;
    }
    p = (p + 1) & kDiffuserMask;
  }
}

}  // namespace tinelo
