// What tinelo-play performs: MIDI channel messages at times in seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinelo {

struct TimedEvent {
    double seconds;        // from the start of the performance
    std::uint8_t bytes[3]; // status, data1, data2 (unused bytes 0)
};

// The built-in phrase played without a MIDI file: electric-piano chords with the
// sustain pedal under a short melody, about ten seconds.
std::vector<TimedEvent> demoPhrase();

// Reads the channel messages of a Standard MIDI File, sorted by time (all tracks and
// channels, tempo changes applied). False with a one-line message on failure.
bool readMidiFile(const std::string& path, std::vector<TimedEvent>& events, std::string& error);

} // namespace tinelo
