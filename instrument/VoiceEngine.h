// The 64 voices: MIDI note, pedal and all-notes-off handling, stealing, and the pass
// that adds every sounding voice into the output.
#pragma once

#include <array>
#include <cstdint>

#include "instrument/SimdPath.h"
#include "instrument/Voice.h"
#include "instrument/VoiceLaneState.h"

namespace tinelo {

struct LaneKernels;

// Plain parameter values a note event reads (the voices never see a change mid-note,
// except Release, which is read when the note is released).
struct VoiceSettings {
    float sampleRate;
    float decay;      // seconds to fall by 60 dB while held
    float release;    // seconds to fall by 60 dB after release
    float drive;      // gain into the transfer curve
    float driveCurve; // velocity response of the level
    float velCurve;   // velocity response of the output volume
};

class VoiceEngine {
public:
    static constexpr int kVoiceCount = 64;

    VoiceEngine();

    // Rate-dependent constants, at activation.
    void prepare(float sampleRate);
    // Every voice free, pedal up, ages from 0.
    void reset();

    // One MIDI message; the channel is ignored and data bytes are taken as 7 bits.
    void handleMidi(uint8_t status, uint8_t data1, uint8_t data2, const VoiceSettings& settings);

    // Adds every sounding voice into both channels over `frames` frames, then frees the
    // voices that have died away. Returns how many voices sounded (0: nothing was added).
    int render(float* left, float* right, int stride, int frames);

    // Asks for the tone samples the sounding voices will read over the next `frames`
    // frames, and the transfer curve (see Prefetch.h).
    void prefetch(int frames) const;

    // The vector path of the voice pass (defaultSimdPath() at first; a path this processor
    // lacks gives the widest below it). Every path gives identical output.
    void setSimdPath(SimdPath path);

    // A copy of voice `index` as it stands.
    Voice voice(int index) const;
    int32_t sustain() const { return sustain_; }
    int32_t ageCounter() const { return ageCounter_; }
    float leak() const { return leak_; }
    float rateScale() const { return rateScale_; }
    int activeVoiceCount() const;

    void noteOn(int note, int velocity, const VoiceSettings& settings);
    void noteOff(int note, const VoiceSettings& settings);
    void setSustain(int value, const VoiceSettings& settings);
    void allNotesOff(const VoiceSettings& settings);

private:
    int takeVoice(int note);
    int stealVoice(int note) const;

    // What only note events and stealing use; the rest of each voice lives in state_.
    struct VoiceRecord {
        int32_t state;
        int32_t note;
        int32_t age;
        const float* samples;
    };

    std::array<VoiceRecord, kVoiceCount> records_{};
    // Kept in the lane passes' layout between calls, so that a render call neither gathers
    // nor scatters it.
    VoiceLaneState state_;
    int32_t sustain_ = 0;
    int32_t ageCounter_ = 0;
    float leak_ = 0.99f;
    float rateScale_ = 1.0f;
    const LaneKernels* lanes_;
    static_assert(kVoiceCount <= kMaxVoiceLanes);
};

// Per-frame factor that makes a level fall by 60 dB in `seconds`.
float decayCoefficient(float sampleRate, float seconds);

} // namespace tinelo
