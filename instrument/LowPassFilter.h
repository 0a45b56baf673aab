// Resonant low-pass biquad of the master chain, one state per channel.
#pragma once

namespace tinelo {

// Cookbook low-pass normalised by a0, feedback signs folded in so both feedback terms
// are added.
struct LowPassCoefficients {
  float b0 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
};

// The cutoff is kept below 0.49 x the sample rate: at Nyquist the filter is unstable.
LowPassCoefficients lowPassCoefficients(float cutoffHz, float q, float sampleRate);

struct LowPassFilter {
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

  void clear() { *this = LowPassFilter{}; }

  // Filters `frames` values `stride` apart in place.
  void process(float* samples, int stride, int frames, const LowPassCoefficients& c) {
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    for (int k = 0; k < frames; ++k) {
      float& value = samples[k * stride];
      const float x = value;
      const float y = c.a1 * py1 + c.a2 * py2 + 1e-31f + c.b0 * (x + px2 + 1e-31f + 2.0f * px1);
      px2 = px1;
      px1 = x;
      py2 = py1;
      py1 = y;
      value = y;
    }
    x1 = px1, x2 = px2, y1 = py1, y2 = py2;
  }
};

}  // namespace tinelo
