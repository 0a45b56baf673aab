/*
 * Renders one voice frame by frame: it interpolates four neighbouring samples at the truncated
 * position, scales by the decaying level, feeds a leaky integrator, shapes that through the
 * transfer curve times the volume, and adds the result to both channels. The lane passes repeat
 * these operations in this exact order.
 */
#include <cmath>

#include "instrument/SampleBlocks.h"
#include "instrument/ToneInterpolation.h"
#include "instrument/TransferCurve.h"
#include "instrument/VoicePass.h"

namespace tinelo {

float wrapPastLoopEnd(float position) {
    // This is the common case: stepping back one loop length already lands before the loop end.
    position -= float(kLoopLength);
    if (position < float(kLoopEnd))
        return position;
    float wrapped = float(kLoopStart) + std::fmod(position - float(kLoopStart), float(kLoopLength));
    return std::isfinite(wrapped) ? wrapped : float(kLoopStart);
}

void renderVoicePlain(Voice& voice, float leak, float* left, float* right, int stride, int frames) {
    const float* samples = voice.samples;
    const float decay = voice.decay;
    const float increment = voice.increment;
    const float volume = voice.volume;
    float level = voice.level;
    float position = voice.position;
    float integrator = voice.integrator;

    for (int k = 0; k < frames; ++k) {
        const int i = int(position);
        // Truncation gives the table index, and the tiny constant is added before the index is
        // subtracted. The lane passes compute the fraction in this same order.
        const float t = position + 1e-31f - float(i);
        const float u =
            interpolateTone(t, samples[i], samples[i + 1], samples[i + 2], samples[i + 3]);
        const float x = u * level;
        integrator = leak * integrator + 1e-31f + x;
        const float out = transferCurveAt(integrator) * volume;
        left[k * stride] += out;
        right[k * stride] += out;
        level *= decay;
        position += increment;
        if (!(position < float(kLoopEnd))) [[unlikely]]
            position = wrapPastLoopEnd(position);
    }

    // Checked once per call: a voice that has died away is freed.
    if (double(level) < kVoiceFreeLevel) {
        voice.state = kVoiceFree;
        return;
    }
    // Only a voice that is still sounding gets its changing state written back; increment, decay
    // and volume are never altered here.
    voice.level = level;
    voice.position = position;
    voice.integrator = integrator;
}

} // namespace tinelo
