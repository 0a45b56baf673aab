// One sounding note: where it reads its tone, how loud it is and how it decays.
#pragma once

#include <cstdint>

namespace tinelo {

enum VoiceState : int32_t {
    kVoiceFree = 0,
    kVoicePlaying = 1,
    kVoiceHeld = 2, // key up while the sustain pedal was down
};

struct Voice {
    int32_t state;
    int32_t note;         // as received, before transposition; note-offs match on it
    int32_t age;          // start stamp, for stealing
    const float* samples; // first value of the tone's sample block
    float level;          // amplitude into the integrator
    float decay;          // per-frame factor of level
    float position;       // read position in the block, in samples
    float increment;      // read-position step per output frame
    float integrator;     // leaky integrator state
    float volume;         // output gain of the voice
};

} // namespace tinelo
