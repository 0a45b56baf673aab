// A short stereo room: one feedback comb per channel, its echo added to the left and
// subtracted from the right.
#pragma once

#include <array>

namespace tinelo {

class StereoRoom {
public:
    static constexpr int kRingSize = 65536; // power of two: wrapping is a mask
    static constexpr int kMask = kRingSize - 1;

    // The rings start cleared, but only when first used: an instrument is reset before it
    // renders, and its reset clears them anyway.
    void clear();
    // The write position moves with the delay; the ring is not cleared.
    void setDelay(int frames) { delay_ = frames; }
    void setGain(float gain) { gain_ = gain; }
    int delay() const { return delay_; }
    float gain() const { return gain_; }
    int position() const { return position_; }

    void process(float* left, float* right, int stride, int frames);

    // A run of frames with the room's state in locals (the caller's loop keeps it in
    // registers): step() for every frame, then end().
    struct Run {
        float* ringL;
        float* ringR;
        int position;
        int delay;
        float gain;

        void step(float& l, float& r) {
            const int w = (position + delay) & kMask;
            // The write adds to its slot; a slot is cleared when it is read.
            ringL[w] += l + 1e-31f - 0.5f * ringL[position];
            ringR[w] += r + 1e-31f + 0.5f * ringR[position];
            l = l + 1e-31f + gain * ringL[position];
            r = r + 1e-31f - gain * ringR[position];
            ringL[position] = 0.0f;
            ringR[position] = 0.0f;
            position = (position + 1) & kMask;
        }
    };
    Run begin();
    void end(const Run& run, int frames);

    // ---- At rest: a constant input for long enough leaves every pending slot holding the
    // comb's fixed point, so that each further frame writes and reads that value again.
    // Whether that holds for the inputs l and r (exactly, bit for bit); if so, the slots'
    // values and the room's constant outputs.
    bool settled(float l, float r, float (&slot)[2], float (&out)[2]) const;
    // `frames` frames of those inputs, the room settled: the pending slots move on.
    void skipSettled(int frames, const float (&slot)[2]);

private:
    std::array<float, kRingSize> ringLeft_;
    std::array<float, kRingSize> ringRight_;
    int position_ = 0;
    int delay_ = 0;
    float gain_ = 0.0f;
    // Slots this far from the position on and beyond are 0: they are cleared when read,
    // and written only at the delay (which may have been longer a while ago).
    int pendingSpan_ = 0;
    bool cleared_ = false;
};

// Room delay in frames from 0.01 x Room Size x sample rate, as computed by the caller
// in its own order; truncated, and held inside the ring.
int roomDelayFrames(float product);

} // namespace tinelo
