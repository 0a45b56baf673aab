#include "instrument/MasterChain.h"

#include "instrument/SoftClip.h"

namespace tinelo {
namespace {

bool sameState(const StereoLowPassFilter& a, const StereoLowPassFilter& b) {
    return sameBits(a.x1, b.x1) && sameBits(a.x2, b.x2) && sameBits(a.y1, b.y1) &&
           sameBits(a.y2, b.y2);
}

bool sameState(const StereoDcBlocker& a, const StereoDcBlocker& b) {
    return sameBits(a.previousInput, b.previousInput) &&
           sameBits(a.previousOutput, b.previousOutput);
}

} // namespace

void MasterChain::recompute(const MasterSettings& s) {
    coefficients_ = lowPassCoefficients(s.filterHz, s.q, s.sampleRate);
    room_.setGain(0.66666f * s.roomAmount);
    room_.setDelay(roomDelayFrames(0.01f * s.roomSize * s.sampleRate));
    atRest_ = false;
}

void MasterChain::prepare(float sampleRate, float roomSize) {
    room_.setDelay(roomDelayFrames(sampleRate * roomSize * 0.01f));
    atRest_ = false;
}

void MasterChain::clearFilters() {
    filter_.clear();
    dcBlocker_.clear();
    atRest_ = false;
}

void MasterChain::clearRoom() {
    room_.clear();
    atRest_ = false;
}

// Frame by frame, both channels in one loop: the filter and the DC blocker are
// recursions, and stepping every stage of a frame together lets the processor overlap
// their chains.
//
// Silence drives every stage towards a fixed point (the 1e-31 guards keep it from being
// 0): once filters, room and DC blocker sit exactly on theirs, each further frame of
// silence gives the same state and the same output again. At rest a silent segment
// therefore writes those outputs and moves the room's pending slots on, bit for bit what
// the frames would have computed.
void MasterChain::process(float* left, float* right, int stride, int frames, float gain,
                          bool silent) {
    if (frames <= 0)
        return;
    if (silent && atRest_) {
        const FloatPair out = gain * restOutput_;
        for (int k = 0; k < frames; ++k) {
            left[k * stride] = out[0];
            right[k * stride] = out[1];
        }
        room_.skipSettled(frames, restSlot_);
        return;
    }
    atRest_ = false;
    const LowPassCoefficients c = coefficients_;
    StereoLowPassFilter filter = filter_;
    StereoDcBlocker dcBlocker = dcBlocker_;
    StereoRoom::Run room = room_.begin();
    for (int k = 0; k < frames; ++k) {
        float& l = left[k * stride];
        float& r = right[k * stride];
        const FloatPair x = filter.step(0.25f * FloatPair{l, r}, c);
        const FloatPair y = gain * softClip(dcBlocker.step(room.step(x)));
        l = y[0];
        r = y[1];
    }
    filter_ = filter;
    dcBlocker_ = dcBlocker;
    room_.end(room, frames);
    if (silent)
        checkRest();
}

void MasterChain::checkRest() {
    // Each stage, one more frame of silence from its state: unchanged, bit for bit?
    StereoLowPassFilter filter = filter_;
    const FloatPair x = filter.step(FloatPair{}, coefficients_);
    if (!sameState(filter, filter_))
        return;
    FloatPair roomOutput;
    if (!room_.settled(x, restSlot_, roomOutput))
        return;
    StereoDcBlocker dcBlocker = dcBlocker_;
    const FloatPair y = dcBlocker.step(roomOutput);
    if (!sameState(dcBlocker, dcBlocker_))
        return;
    restOutput_ = softClip(y);
    atRest_ = true;
}

} // namespace tinelo
