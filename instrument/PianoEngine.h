// The electric-piano sound behind ClassicEP: voices, master chain and reverb, driven by
// plain parameter values. It sees no host types and takes no locks.
#pragma once

#include <chrono>
#include <cstdint>

#include "instrument/MasterChain.h"
#include "instrument/Reverb.h"
#include "instrument/VoiceEngine.h"

namespace tinelo {

// The thirteen plain parameter values, in parameter index order; the defaults are the
// instrument's (ClassicEP takes its own from here). Drive Curve and Vel. Curve are the
// floats nearest to the square roots of 0.4 and 0.1: the engine raises velocity to
// 4 x value^2, giving the exponents 1.6 and 0.4.
struct EngineParameters {
    float decay = 6.0f;
    float release = 0.1f;
    float drive = 1.0f;
    float driveCurve = 0.63245553f;
    float velCurve = 0.31622776f;
    float volume = 1.0f;
    float filterHz = 7000.0f;
    float q = 0.6f;
    float roomAmount = 1.0f;
    float roomSize = 0.5f;
    float revAmount = 0.3f;
    float revLength = 1.0f;
    float revDamping = 0.33f;
};

class PianoEngine {
public:
    // Rate-dependent constants, when the instrument becomes active.
    void resume(float sampleRate, const EngineParameters& p);
    // Silence: voices free, filter, DC and room state cleared, coefficients fresh,
    // reverb set up and cleared.
    void reset(float sampleRate, const EngineParameters& p, int32_t& recomputeCounter);

    void handleMidi(uint8_t status, uint8_t data1, uint8_t data2, float sampleRate,
                    const EngineParameters& p);

    // One segment between event offsets, overwriting both channels: voices, master
    // chain, reverb. A nonzero recomputeCounter brings filter and room up to date first.
    void renderSegment(float* left, float* right, int stride, int frames, float sampleRate,
                       const EngineParameters& p, int32_t& recomputeCounter);
    // After each block: a chain stage or the reverb whose state is no longer finite starts
    // again from silence, so that the fault ends with the block it happened in.
    void clearNonFiniteState();

    // The vector path of voices and reverb (see SimdPath.h); every path sounds the same.
    void setSimdPath(SimdPath path) {
        voices_.setSimdPath(path);
        reverb_.setSimdPath(path);
    }

    const VoiceEngine& voices() const { return voices_; }
    const MasterChain& master() const { return master_; }
    const Reverb& reverb() const { return reverb_; }

private:
    static VoiceSettings voiceSettings(float sampleRate, const EngineParameters& p);
    static MasterSettings masterSettings(float sampleRate, const EngineParameters& p);
    static ReverbSettings reverbSettings(float sampleRate, const EngineParameters& p);

    // A segment that starts this long after the one before meets cold caches.
    static constexpr std::chrono::microseconds kColdAfter{100};

    VoiceEngine voices_;
    MasterChain master_;
    Reverb reverb_;
    std::chrono::steady_clock::time_point lastSegmentStart_{};
};

} // namespace tinelo
