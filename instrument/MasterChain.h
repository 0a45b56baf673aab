// What follows the voices: fixed scaling, low-pass, room, DC blocker, soft clip and
// output gain, on both channels.
#pragma once

#include "instrument/DcBlocker.h"
#include "instrument/LowPassFilter.h"
#include "instrument/StereoRoom.h"

namespace tinelo {

struct MasterSettings {
    float filterHz;
    float q;
    float roomAmount;
    float roomSize;
    float sampleRate;
};

class MasterChain {
public:
    // Filter coefficients, room gain and room delay from the current settings.
    void recompute(const MasterSettings& settings);
    // Only the room delay, as activation computes it.
    void prepare(float sampleRate, float roomSize);
    void clearFilters();
    void clearRoom();

    // In place over `frames` frames; `gain` is Volume / Drive. `silent` tells that the
    // input is all zeros.
    void process(float* left, float* right, int stride, int frames, float gain,
                 bool silent = false);
    // Filters, DC blockers and room back to silence when a recursion holds a value that is
    // not finite; true when it did (NonFiniteRecovery.cpp).
    bool clearIfNonFinite();

    // Asks for the room's slots the next `frames` frames will touch; nothing at rest.
    void prefetch(int frames) const {
        if (!atRest_)
            room_.prefetch(frames);
    }

    const LowPassCoefficients& filter() const { return coefficients_; }
    const StereoRoom& room() const { return room_; }
    // Whether silence now passes through without computation (see process).
    bool atRest() const { return atRest_; }

private:
    // After a silent segment: whether every stage has reached its fixed point for silence.
    void checkRest();

    LowPassCoefficients coefficients_;
    StereoLowPassFilter filter_; // both channels side by side
    StereoDcBlocker dcBlocker_;
    StereoRoom room_;
    // At rest, silence in gives one constant per channel out (before the output gain),
    // and the room's pending slots hold one value per channel.
    bool atRest_ = false;
    FloatPair restOutput_{};
    FloatPair restSlot_{};
};

} // namespace tinelo
