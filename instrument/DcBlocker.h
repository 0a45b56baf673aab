// One-pole DC blocker of the master chain, one state per channel.
#pragma once

namespace tinelo {

struct DcBlocker {
  float previousInput = 0.0f;
  float previousOutput = 0.0f;

  void clear() { *this = DcBlocker{}; }

  void process(float* samples, int stride, int frames) {
    float in = previousInput, out = previousOutput;
    for (int k = 0; k < frames; ++k) {
      float& value = samples[k * stride];
      const float v = value + 1e-31f;
      const float y = v - in + 1e-31f + 0.999f * out;
      in = v;
      out = y;
      value = y;
    }
    previousInput = in;
    previousOutput = out;
  }
};

}  // namespace tinelo
