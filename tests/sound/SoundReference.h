// A compact stored reference of a rendered performance, and its comparison with a new render
// (the layout and how to accept a change: tests/sound/reference/README.md).
//
// It keeps two views of the sound, small enough to commit:
// - the envelope: the level of each channel in every 20 ms window of the whole render, so a
//   change of level, decay, release, pedal or reverb anywhere shows;
// - excerpts: the samples of both channels over 1,024 frames at chosen moments (attacks,
//   pedal changes, the tail), each stored in 16 bits scaled to its own peak, so a change of
//   timbre, pitch, timing or stereo image shows even where the level stays the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/sound/Performance.h"

namespace tinelo::test {

struct SoundReference {
    std::uint32_t sampleRate = 0;
    std::uint32_t frames = 0; // of the whole render

    std::uint32_t windowFrames = 0;   // of one envelope window
    std::vector<std::int16_t> levels; // per window, left and right, in hundredths of a dB

    struct Excerpt {
        std::uint32_t start = 0;           // its first frame
        float scale = 0.0f;                // its peak: a stored value of 32767 stands for it
        std::vector<std::int16_t> samples; // left and right interleaved
    };
    std::uint32_t excerptFrames = 0;
    std::vector<Excerpt> excerpts;
};

// The reference of a render at `sampleRate`, with excerpts starting at `moments` (seconds).
SoundReference makeSoundReference(const Stereo& sound, float sampleRate,
                                  const std::vector<double>& moments);

// Whether two references hold the same numbers.
bool operator==(const SoundReference& a, const SoundReference& b);

// The file form: a gzip stream of the fields in order, little-endian.
bool writeSoundReference(const SoundReference& reference, const std::string& path);
bool readSoundReference(const std::string& path, SoundReference& reference);

// How far `sound` is from `reference`; "" when within the tolerances, otherwise what differs.
std::string compareWithReference(const Stereo& sound, const SoundReference& reference);

} // namespace tinelo::test
