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
// stage over the whole segment equals running the chain frame by frame.
void MasterChain::process(float* left, float* right, int stride, int frames, float gain) {
  if (frames <= 0) return;
  for (int k = 0; k < frames; ++k) {
    left[k * stride] *= 0.25f;
    right[k * stride] *= 0.25f;
  }
  filterLeft_.process(left, stride, frames, coefficients_);
  filterRight_.process(right, stride, frames, coefficients_);
  room_.process(left, right, stride, frames);
  dcLeft_.process(left, stride, frames);
  dcRight_.process(right, stride, frames);
  for (int k = 0; k < frames; ++k) {
    left[k * stride] = gain * softClip(left[k * stride]);
    right[k * stride] = gain * softClip(right[k * stride]);
  }
}

}  // namespace tinelo
