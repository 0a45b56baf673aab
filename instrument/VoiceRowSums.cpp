#include "instrument/VoiceRowSums.h"

#include <immintrin.h>

#include "instrument/Avx2.h"

namespace tinelo {

__attribute__((target("avx2"))) void addVoiceRows(const float* rows, int rowStride, int count,
                                                  float* left, float* right, int stride,
                                                  int frames) {
    int f = 0;
    if (stride == 1) {
        // Eight frames at a time: transposed, each voice's eight outputs are one vector, and
        // the voices are added into eight frames at once, still in voice order.
        for (; f + 8 <= frames; f += 8) {
            __m256 block[8];
            for (int r = 0; r < 8; ++r)
                block[r] = _mm256_loadu_ps(rows + (f + r) * rowStride);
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
    for (; f < frames; ++f) {
        const float* out = rows + f * rowStride;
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

} // namespace tinelo
