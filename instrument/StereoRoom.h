// A short stereo room: one feedback comb per channel, its echo added to the left and
// subtracted from the right.
#pragma once

#include <array>

namespace tinelo {

class StereoRoom {
public:
    static constexpr int kRingSize = 65536; // power of two: wrapping is a mask

    void clear();
    // The write position moves with the delay; the ring is not cleared.
    void setDelay(int frames) { delay_ = frames; }
    void setGain(float gain) { gain_ = gain; }
    int delay() const { return delay_; }
    float gain() const { return gain_; }
    int position() const { return position_; }

    void process(float* left, float* right, int stride, int frames);

private:
    std::array<float, kRingSize> ringLeft_{};
    std::array<float, kRingSize> ringRight_{};
    int position_ = 0;
    int delay_ = 0;
    float gain_ = 0.0f;
};

// Room delay in frames from 0.01 x Room Size x sample rate, as computed by the caller
// in its own order; truncated, and held inside the ring.
int roomDelayFrames(float product);

} // namespace tinelo
