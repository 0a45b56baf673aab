// The instrument played the way tinelo-play plays it: created, resumed at a sample rate, handed
// each block's events at their frame offsets, rendered block by block into two channels.
#pragma once

#include <cstdint>
#include <vector>

#include "instrument/SimdPath.h"
#include "tools/play/PlayEvents.h"

namespace tinelo::test {

struct Stereo {
    std::vector<float> left, right;
};

struct Performance {
    std::vector<TimedEvent> events;
    double seconds = 0.0; // how much to render
    float sampleRate = 44100.0f;
    SimdPath path = defaultSimdPath();
    std::int32_t blockSize = 512; // tinelo-play's default
};

// Renders the performance with every parameter at its default.
Stereo perform(const Performance& performance);

// A note-on at `seconds` and its note-off `length` seconds later.
void addNote(std::vector<TimedEvent>& events, double seconds, double length, int key, int velocity);

} // namespace tinelo::test
