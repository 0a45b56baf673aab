#include "instrument/StereoRoom.h"

#include <algorithm>

#include "instrument/Prefetch.h"

namespace tinelo {

void StereoRoom::clear() {
    ring_.fill(FloatPair{});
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

void StereoRoom::prefetch(int frames) const {
    if (!cleared_)
        return;
    const int n = std::min(frames, 256);
    for (int at : {position_, position_ + delay_}) {
        const int first = at & kMask;
        const int inRing = std::min(n, kRingSize - first);
        prefetchRange(ring_.data() + first, std::size_t(inRing) * sizeof(FloatPair), true);
        if (inRing < n)
            prefetchRange(ring_.data(), std::size_t(n - inRing) * sizeof(FloatPair), true);
    }
}

StereoRoom::Run StereoRoom::begin() {
    if (!cleared_)
        clear();
    return {ring_.data(), position_, delay_, FloatPair{gain_, -gain_}};
}

void StereoRoom::end(const Run& run, int frames) {
    position_ = run.position;
    pendingSpan_ = std::max(std::max(pendingSpan_, delay_) - frames, delay_);
}

void StereoRoom::process(float* left, float* right, int stride, int frames) {
    Run run = begin();
    for (int k = 0; k < frames; ++k) {
        const FloatPair y = run.step(FloatPair{left[k * stride], right[k * stride]});
        left[k * stride] = y[0];
        right[k * stride] = y[1];
    }
    end(run, frames);
}

bool StereoRoom::settled(FloatPair in, FloatPair& slot, FloatPair& out) const {
    // Every pending slot must sit within the delay's reach (none left from a longer delay)
    // and hold the value each frame writes there again; a delay of 0 reads its own write.
    if (!cleared_ || delay_ <= 0 || pendingSpan_ > delay_)
        return false;
    constexpr FloatPair kFeedback = {0.5f, -0.5f};
    const FloatPair v = ring_[position_];
    if (!sameBits(in + 1e-31f - kFeedback * v, v))
        return false;
    for (int i = 0; i < delay_; ++i)
        if (!sameBits(ring_[(position_ + i) & kMask], v))
            return false;
    slot = v;
    out = in + 1e-31f + FloatPair{gain_, -gain_} * v;
    return true;
}

void StereoRoom::skipSettled(int frames, FloatPair slot) {
    // Per frame the slot at the delay gets the value and the slot at the position is
    // cleared: the pending slots move on by the frames, every other slot stays 0. Of the
    // new pending slots, those up to the old ones' end hold the value already.
    const auto fill = [this](int from, int count, FloatPair value) {
        while (count > 0) {
            const int at = from & kMask;
            const int n = std::min(count, kRingSize - at);
            std::fill_n(ring_.begin() + at, n, value);
            from += n;
            count -= n;
        }
    };
    while (frames > 0) {
        const int n = std::min(frames, kRingSize - delay_);
        fill(position_, n, FloatPair{});
        const int fresh = std::max(n, delay_);
        fill(position_ + fresh, n + delay_ - fresh, slot);
        position_ = (position_ + n) & kMask;
        frames -= n;
    }
}

} // namespace tinelo
