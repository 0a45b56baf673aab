// ClassicEP: the engine's activation and rendering hooks.
//
// The engine is silent for now: every segment renders zeros.
#include "instrument/ClassicEP.h"

ClassicEP::ClassicEP() = default;

bool ClassicEP::resume() { return true; }

void ClassicEP::reset() {}

void ClassicEP::process(std::int64_t, float**, float** outputs, std::int32_t stride,
                        std::int32_t frames) {
  renderSegments(outputs, stride, frames);
}

void ClassicEP::renderVoices(float** outputs, std::int32_t stride, std::int32_t frames) {
  for (std::int32_t c = 0; c < 2; ++c) {
    float* out = outputs[c];
    for (std::int32_t n = 0; n < frames; ++n) out[static_cast<std::ptrdiff_t>(n) * stride] = 0.0f;
    outputs[c] = out + static_cast<std::ptrdiff_t>(frames) * stride;
  }
}

void ClassicEP::handleMidiEvent(const MidiEvent&) {}
