// A compact stored reference of a rendered performance, and its comparison with a new render
// (the layout, the tolerances and how to accept a change: tests/sound/reference/README.md).
//
// Every frame of the render lies in a window of 20 ms, and each window keeps, per channel:
// - its level, so that a change of loudness anywhere shows, the reverb's fading tail included;
// - eight sums of its samples, each sample taken with a sign from a fixed pseudo-random
//   sequence. A change of the samples moves each sum by the change taken with the same signs:
//   whatever the change looks like (a click, a gap, a tone, an inverted or swapped channel, a
//   shift of timing, timbre or level), each sum moves by about its root-sum-square over the
//   window, so a change well above the tolerance moves at least one of the eight past it (one
//   changed sample moves every sum by exactly its change), while the last bits that the
//   arithmetic may round differently move them by far less.
// So every frame is pinned in about 25 stored bytes per window and channel, where the samples,
// even rounded to steps of 2^-8 and compressed, would take eight times as much.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/sound/Performance.h"

namespace tinelo::test {

struct SoundReference {
    std::uint32_t sampleRate = 0;
    std::uint32_t frames = 0;       // of the whole render
    std::uint32_t windowFrames = 0; // of one window; the last may be shorter

    std::vector<std::int16_t> levels; // per window, left and right, in hundredths of a dB
    std::uint32_t sumsPerWindow = 0;  // of each channel
    std::vector<std::int32_t> sums;   // per window, left's then right's, in steps of 2^-14
};

// The reference of a render at `sampleRate`.
SoundReference makeSoundReference(const Stereo& sound, float sampleRate);

// Whether two references hold the same numbers.
bool operator==(const SoundReference& a, const SoundReference& b);

// The file form: a gzip stream of the fields in order, little-endian.
bool writeSoundReference(const SoundReference& reference, const std::string& path);
bool readSoundReference(const std::string& path, SoundReference& reference);

// How far `sound` is from `reference`; "" when within the tolerances, otherwise what differs,
// where, and how loud the difference is.
std::string compareWithReference(const Stereo& sound, const SoundReference& reference);

} // namespace tinelo::test
