// ClassicEP: the engine's activation and rendering hooks.
#include "instrument/ClassicEP.h"

namespace tinelo {

ClassicEP::ClassicEP() = default;

// Built fresh from the parameter fields on every call, so the engine always sees the latest
// flushed values; masterFilter is passed on as filterHz.
tinelo::EngineParameters ClassicEP::engineParameters() const {
    return {.decay = decay,
            .release = release,
            .drive = drive,
            .driveCurve = driveCurve,
            .velCurve = velCurve,
            .volume = volume,
            .filterHz = masterFilter,
            .q = q,
            .roomAmount = roomAmount,
            .roomSize = roomSize,
            .revAmount = revAmount,
            .revLength = revLength,
            .revDamping = revDamping};
}

bool ClassicEP::resume() {
    engine_.resume(getSampleRate(), engineParameters());
    return true;
}

void ClassicEP::reset() {
    engine_.reset(getSampleRate(), engineParameters(), recomputeCounter);
}

void ClassicEP::process(std::int64_t, float**, float** outputs, std::int32_t stride,
                        std::int32_t frames) {
    // The sample position and inputs are unused; after renderSegments has rendered every segment
    // of the block, any non-finite engine state is cleared.
    renderSegments(outputs, stride, frames);
    engine_.clearNonFiniteState();
}

// One segment into channels 0 and 1 (the instrument is stereo); the pointers move on
// past it.
void ClassicEP::renderVoices(float** outputs, std::int32_t stride, std::int32_t frames) {
    // A zero or negative segment never reaches the engine, and the output pointers stay where they
    // are.
    if (frames <= 0)
        return;
    engine_.renderSegment(outputs[0], outputs[1], stride, frames, getSampleRate(),
                          engineParameters(), recomputeCounter);
    // The product is taken in ptrdiff_t so that frames times stride cannot overflow int32; for
    // example, 4096 frames with a stride of 2 moves each pointer on by 8192 floats.
    const std::ptrdiff_t advance = static_cast<std::ptrdiff_t>(frames) * stride;
    outputs[0] += advance;
    outputs[1] += advance;
}

void ClassicEP::handleMidiEvent(const MidiEvent& event) {
    engine_.handleMidi(event.bytes[0], event.bytes[1], event.bytes[2], getSampleRate(),
                       engineParameters());
}

} // namespace tinelo
