#include "instrument/MasterChain.h"

#include "instrument/SoftClip.h"

namespace tinelo {

void MasterChain::recompute(const MasterSettings& s) {
    coefficients_ = lowPassCoefficients(s.filterHz, s.q, s.sampleRate);
    room_.setGain(0.66666f * s.roomAmount);
    room_.setDelay(roomDelayFrames(0.01f * s.roomSize * s.sampleRate));
}

void MasterChain::prepare(float sampleRate, float roomSize) {
    room_.setDelay(roomDelayFrames(sampleRate * roomSize * 0.01f));
}

void MasterChain::clearFilters() {
    filterLeft_.clear();
    filterRight_.clear();
    dcLeft_.clear();
    dcRight_.clear();
}

// Every stage works per channel with no feedback from a later stage, so running each
// stage over the whole segment equals running the chain frame by frame. The filter and
// the DC blocker are recursions; the two channels run in one loop so that their
// chains overlap.
void MasterChain::process(float* left, float* right, int stride, int frames, float gain) {
    if (frames <= 0)
        return;
    const LowPassCoefficients c = coefficients_;
    LowPassFilter fl = filterLeft_, fr = filterRight_;
    for (int k = 0; k < frames; ++k) {
        float& l = left[k * stride];
        float& r = right[k * stride];
        l = fl.step(0.25f * l, c);
        r = fr.step(0.25f * r, c);
    }
    filterLeft_ = fl;
    filterRight_ = fr;
    room_.process(left, right, stride, frames);
    DcBlocker dl = dcLeft_, dr = dcRight_;
    for (int k = 0; k < frames; ++k) {
        float& l = left[k * stride];
        float& r = right[k * stride];
        l = gain * softClip(dl.step(l));
        r = gain * softClip(dr.step(r));
    }
    dcLeft_ = dl;
    dcRight_ = dr;
}

} // namespace tinelo
