// A short stereo room: one feedback comb per channel, its echo added to the left and
// subtracted from the right.
#pragma once

#include <array>

#include "instrument/FloatPair.h"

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
    // Asks for the slots the next `frames` frames will read and write (see Prefetch.h).
    void prefetch(int frames) const;

    // A run of frames with the room's state in locals (the caller's loop keeps it in
    // registers): step() for every frame, then end(). Both channels go side by side: the
    // right comb's feedback +0.5 is subtracted as -0.5 and its echo, subtracted, is added
    // times -gain, which gives the same bits.
    struct Run {
        FloatPair* ring;
        int position;
        int delay;
        FloatPair gain; // gain, -gain

        FloatPair step(FloatPair x) {
            constexpr FloatPair kFeedback = {0.5f, -0.5f};
            FloatPair& read = ring[position];
            // The write adds to its slot; a slot is cleared when it is read.
            ring[(position + delay) & kMask] += x + 1e-31f - kFeedback * read;
            const FloatPair y = x + 1e-31f + gain * read;
            read = FloatPair{};
            position = (position + 1) & kMask;
            return y;
        }
    };
    Run begin();
    void end(const Run& run, int frames);

    // ---- At rest: a constant input for long enough leaves every pending slot holding the
    // comb's fixed point, so that each further frame writes and reads that value again.
    // Whether that holds for the inputs l and r (exactly, bit for bit); if so, the slots'
    // values and the room's constant outputs.
    bool settled(FloatPair in, FloatPair& slot, FloatPair& out) const;
    // `frames` frames of those inputs, the room settled: the pending slots move on.
    void skipSettled(int frames, FloatPair slot);

private:
    std::array<FloatPair, kRingSize> ring_; // left and right side by side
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
