#include "instrument/PianoEngine.h"

namespace tinelo {

VoiceSettings PianoEngine::voiceSettings(float sampleRate, const EngineParameters& p) {
    return {.sampleRate = sampleRate,
            .decay = p.decay,
            .release = p.release,
            .drive = p.drive,
            .driveCurve = p.driveCurve,
            .velCurve = p.velCurve};
}

MasterSettings PianoEngine::masterSettings(float sampleRate, const EngineParameters& p) {
    return {.filterHz = p.filterHz,
            .q = p.q,
            .roomAmount = p.roomAmount,
            .roomSize = p.roomSize,
            .sampleRate = sampleRate};
}

ReverbSettings PianoEngine::reverbSettings(float sampleRate, const EngineParameters& p) {
    return {.sampleRate = sampleRate,
            .amount = p.revAmount,
            .length = p.revLength,
            .damping = p.revDamping};
}

void PianoEngine::resume(float sampleRate, const EngineParameters& p) {
    voices_.prepare(sampleRate);
    master_.prepare(sampleRate, p.roomSize);
}

void PianoEngine::reset(float sampleRate, const EngineParameters& p, int32_t& recomputeCounter) {
    voices_.reset();
    master_.clearFilters();
    master_.recompute(masterSettings(sampleRate, p));
    recomputeCounter = 0;
    master_.clearRoom();
    reverb_.update(reverbSettings(sampleRate, p));
    reverb_.clear();
}

void PianoEngine::handleMidi(uint8_t status, uint8_t data1, uint8_t data2, float sampleRate,
                             const EngineParameters& p) {
    voices_.handleMidi(status, data1, data2, voiceSettings(sampleRate, p));
}

void PianoEngine::renderSegment(float* left, float* right, int stride, int frames, float sampleRate,
                                const EngineParameters& p, int32_t& recomputeCounter) {
    if (frames <= 0)
        return;
    // After a pause (an audio thread waits for its next block while other work runs on
    // its core) the caches are cold: asking for the segment's memory at once lets the
    // misses overlap. Back to back (offline, or the next segment of a block) the memory is
    // still cached, and asking would only cost. The sound is the same either way.
    const auto start = std::chrono::steady_clock::now();
    if (start - lastSegmentStart_ > kColdAfter) {
        voices_.prefetch(frames);
        master_.prefetch(frames);
        reverb_.prefetch(frames);
    }
    lastSegmentStart_ = start;
    if (recomputeCounter != 0) {
        master_.recompute(masterSettings(sampleRate, p));
        recomputeCounter = 0;
    }
    for (int k = 0; k < frames; ++k)
        left[k * stride] = right[k * stride] = 0.0f;
    const bool silent = voices_.render(left, right, stride, frames) == 0;
    master_.process(left, right, stride, frames, p.volume / p.drive, silent);
    reverb_.processSegment(left, right, stride, frames, reverbSettings(sampleRate, p));
}

} // namespace tinelo
