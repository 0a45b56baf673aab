// The voice fields a lane pass reads and writes, gathered into arrays of N lanes (one
// voice per lane) so that they load as vectors; lanes without a voice stay silent.
#pragma once

#include <cstdint>

#include "instrument/Voice.h"
#include "instrument/VoicePass.h"

namespace tinelo {

template <int N>
struct VoiceLaneState {
    alignas(64) float level[N] = {};
    alignas(64) float position[N] = {};
    alignas(64) float increment[N] = {};
    alignas(64) float integrator[N] = {};
    alignas(64) float decay[N] = {};
    alignas(64) float volume[N] = {};
    alignas(64) std::int32_t base[N] = {}; // each voice's tone, as an index into the table

    // Voices voices[0..count-1] (count <= N) into lanes 0..count-1.
    void load(Voice* const* voices, int count, const float* table) {
        for (int lane = 0; lane < count; ++lane) {
            const Voice& voice = *voices[lane];
            level[lane] = voice.level;
            position[lane] = voice.position;
            increment[lane] = voice.increment;
            integrator[lane] = voice.integrator;
            decay[lane] = voice.decay;
            volume[lane] = voice.volume;
            base[lane] = static_cast<std::int32_t>(voice.samples - table);
        }
    }

    // Back into the voices after a render call; a voice that has died away is freed.
    void store(Voice* const* voices, int count) const {
        for (int lane = 0; lane < count; ++lane) {
            Voice& voice = *voices[lane];
            if (double(level[lane]) < kVoiceFreeLevel) {
                voice.state = kVoiceFree;
                continue;
            }
            voice.level = level[lane];
            voice.position = position[lane];
            voice.integrator = integrator[lane];
        }
    }
};

} // namespace tinelo
