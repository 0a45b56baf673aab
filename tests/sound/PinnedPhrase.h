// The performance tests/sound pins: tinelo-play's demo phrase with its tail, and where its
// stored reference lies for each sample rate.
#pragma once

#include <string>

#include "tests/sound/Performance.h"
#include "tools/play/PlayEvents.h"

namespace tinelo::test {

// The phrase's last event (the pedal let go) is at 12 s; its tail is gone by 13.
inline Stereo renderPinnedPhrase(float sampleRate, SimdPath path = defaultSimdPath()) {
    return perform({demoPhrase(), 13.5, sampleRate, path});
}

inline std::string pinnedPhrasePath(float sampleRate) {
    return std::string(TINELO_SOUND_REFERENCE "/demo-phrase-") + std::to_string(int(sampleRate)) +
           ".gz";
}

} // namespace tinelo::test
