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
    void clearRoom() { room_.clear(); }

    // In place over `frames` frames; `gain` is Volume / Drive.
    void process(float* left, float* right, int stride, int frames, float gain);
    // Filters, DC blockers and room back to silence when a recursion holds a value that is
    // not finite; true when it did (NonFiniteRecovery.cpp).
    bool clearIfNonFinite();

    const LowPassCoefficients& filter() const { return coefficients_; }
    const StereoRoom& room() const { return room_; }

private:
    LowPassCoefficients coefficients_;
    LowPassFilter filterLeft_, filterRight_;
    DcBlocker dcLeft_, dcRight_;
    StereoRoom room_;
};

} // namespace tinelo
