// What the comb bank's eight- and sixteen-line passes share about their runs of eight
// frames: the run's input, and keeping the padded rings' ends consistent.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace tinelo {

// The eight input frames of the run from frame k, each plus the recursion's 1e-16.
__attribute__((target("avx2"))) inline __m256 combRunInput(const float* input, int k, int stride) {
    const __m256 in = stride == 1
                          ? _mm256_loadu_ps(input + k)
                          : _mm256_setr_ps(input[k * stride], input[(k + 1) * stride],
                                           input[(k + 2) * stride], input[(k + 3) * stride],
                                           input[(k + 4) * stride], input[(k + 5) * stride],
                                           input[(k + 6) * stride], input[(k + 7) * stride]);
    return _mm256_add_ps(in, _mm256_set1_ps(1e-16f));
}

// Copies the first `count` slots of each of the 32 rings into the pad after its end, so
// that a run read from the last slots on continues into them.
void mirrorCombHeads(float* lines, int count);

// Runs written across a ring's end (bit s of `crossing`: line s's run, written from
// slot to[s] on into the pad) copied 4,096 floats lower, onto the first slots; the rest
// of each copy lands in the pad before the ring, which is never read.
void copyCrossingRuns(float* lines, const std::int64_t* to, std::uint32_t crossing);

} // namespace tinelo
