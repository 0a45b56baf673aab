#include "instrument/StereoRoom.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tinelo {
namespace {

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

} // namespace

void StereoRoom::clear() {
    ringLeft_.fill(0.0f);
    ringRight_.fill(0.0f);
    position_ = 0;
    pendingSpan_ = 0;
    cleared_ = true;
}

int roomDelayFrames(float product) {
    if (!(product >= 0.0f))
        return 0;
    if (product >= float(StereoRoom::kRingSize - 1))
        return StereoRoom::kRingSize - 1;
    return int(product);
}

StereoRoom::Run StereoRoom::begin() {
    if (!cleared_)
        clear();
    return {ringLeft_.data(), ringRight_.data(), position_, delay_, gain_};
}

void StereoRoom::end(const Run& run, int frames) {
    position_ = run.position;
    pendingSpan_ = std::max(std::max(pendingSpan_, delay_) - frames, delay_);
}

void StereoRoom::process(float* left, float* right, int stride, int frames) {
    Run run = begin();
    for (int k = 0; k < frames; ++k)
        run.step(left[k * stride], right[k * stride]);
    end(run, frames);
}

bool StereoRoom::settled(float l, float r, float (&slot)[2], float (&out)[2]) const {
    // Every pending slot must sit within the delay's reach (none left from a longer delay)
    // and hold the value each frame writes there again; a delay of 0 reads its own write.
    if (!cleared_ || delay_ <= 0 || pendingSpan_ > delay_)
        return false;
    const float vl = ringLeft_[position_], vr = ringRight_[position_];
    if (!sameBits(l + 1e-31f - 0.5f * vl, vl) || !sameBits(r + 1e-31f + 0.5f * vr, vr))
        return false;
    for (int i = 0; i < delay_; ++i) {
        const int p = (position_ + i) & kMask;
        if (!sameBits(ringLeft_[p], vl) || !sameBits(ringRight_[p], vr))
            return false;
    }
    slot[0] = vl;
    slot[1] = vr;
    out[0] = l + 1e-31f + gain_ * vl;
    out[1] = r + 1e-31f - gain_ * vr;
    return true;
}

void StereoRoom::skipSettled(int frames, const float (&slot)[2]) {
    // Per frame the slot at the delay gets the value and the slot at the position is
    // cleared: the pending slots move on by the frames, every other slot stays 0. Of the
    // new pending slots, those up to the old ones' end hold the value already.
    const auto fill = [this](int from, int count, float left, float right) {
        while (count > 0) {
            const int at = from & kMask;
            const int n = std::min(count, kRingSize - at);
            std::fill_n(ringLeft_.begin() + at, n, left);
            std::fill_n(ringRight_.begin() + at, n, right);
            from += n;
            count -= n;
        }
    };
    while (frames > 0) {
        const int n = std::min(frames, kRingSize - delay_);
        fill(position_, n, 0.0f, 0.0f);
        const int fresh = std::max(n, delay_);
        fill(position_ + fresh, n + delay_ - fresh, slot[0], slot[1]);
        position_ = (position_ + n) & kMask;
        frames -= n;
    }
}

} // namespace tinelo
