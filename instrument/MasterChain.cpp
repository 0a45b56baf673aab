#include "instrument/MasterChain.h"

#include <bit>
#include <cstdint>

#include "instrument/SoftClip.h"

namespace tinelo {
namespace {

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool sameState(const LowPassFilter& a, const LowPassFilter& b) {
    return sameBits(a.x1, b.x1) && sameBits(a.x2, b.x2) && sameBits(a.y1, b.y1) &&
           sameBits(a.y2, b.y2);
}

bool sameState(const DcBlocker& a, const DcBlocker& b) {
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
    filterLeft_.clear();
    filterRight_.clear();
    dcLeft_.clear();
    dcRight_.clear();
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
        const float l = gain * restOutput_[0], r = gain * restOutput_[1];
        for (int k = 0; k < frames; ++k) {
            left[k * stride] = l;
            right[k * stride] = r;
        }
        room_.skipSettled(frames, restSlot_);
        return;
    }
    atRest_ = false;
    const LowPassCoefficients c = coefficients_;
    LowPassFilter fl = filterLeft_, fr = filterRight_;
    DcBlocker dl = dcLeft_, dr = dcRight_;
    StereoRoom::Run room = room_.begin();
    for (int k = 0; k < frames; ++k) {
        float& outL = left[k * stride];
        float& outR = right[k * stride];
        float l = fl.step(0.25f * outL, c);
        float r = fr.step(0.25f * outR, c);
        room.step(l, r);
        outL = gain * softClip(dl.step(l));
        outR = gain * softClip(dr.step(r));
    }
    filterLeft_ = fl;
    filterRight_ = fr;
    dcLeft_ = dl;
    dcRight_ = dr;
    room_.end(room, frames);
    if (silent)
        checkRest();
}

void MasterChain::checkRest() {
    // Each stage, one more frame of silence from its state: unchanged, bit for bit?
    LowPassFilter fl = filterLeft_, fr = filterRight_;
    const float l = fl.step(0.0f, coefficients_), r = fr.step(0.0f, coefficients_);
    if (!sameState(fl, filterLeft_) || !sameState(fr, filterRight_))
        return;
    float roomOutput[2];
    if (!room_.settled(l, r, restSlot_, roomOutput))
        return;
    DcBlocker dl = dcLeft_, dr = dcRight_;
    const float dcL = dl.step(roomOutput[0]), dcR = dr.step(roomOutput[1]);
    if (!sameState(dl, dcLeft_) || !sameState(dr, dcRight_))
        return;
    restOutput_[0] = softClip(dcL);
    restOutput_[1] = softClip(dcR);
    atRest_ = true;
}

} // namespace tinelo
