#include "instrument/StereoRoom.h"

namespace tinelo {

void StereoRoom::clear() {
    ringLeft_.fill(0.0f);
    ringRight_.fill(0.0f);
    position_ = 0;
}

int roomDelayFrames(float product) {
    if (!(product >= 0.0f))
        return 0;
    if (product >= float(StereoRoom::kRingSize - 1))
        return StereoRoom::kRingSize - 1;
    return int(product);
}

void StereoRoom::process(float* left, float* right, int stride, int frames) {
    constexpr int kMask = kRingSize - 1;
    float* ringL = ringLeft_.data();
    float* ringR = ringRight_.data();
    int p = position_;
    for (int k = 0; k < frames; ++k) {
        float& l = left[k * stride];
        float& r = right[k * stride];
        const int w = (p + delay_) & kMask;
        // The write adds to its slot; a slot is cleared when it is read.
        ringL[w] += l + 1e-31f - 0.5f * ringL[p];
        ringR[w] += r + 1e-31f + 0.5f * ringR[p];
        l = l + 1e-31f + gain_ * ringL[p];
        r = r + 1e-31f - gain_ * ringR[p];
        ringL[p] = 0.0f;
        ringR[p] = 0.0f;
        p = (p + 1) & kMask;
    }
    position_ = p;
}

} // namespace tinelo
