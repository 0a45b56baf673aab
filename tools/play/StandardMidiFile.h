// A bounded reader of Standard MIDI Files (formats 0 and 1) held in memory.
//
// Every length is checked against the bytes that are there before anything is read or
// allocated, running time is linear in the input apart from one sort of the events, and
// any damage refuses the whole file with one line saying what and where: a performance
// with silently dropped events is worse than none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/play/PlayEvents.h"

namespace tinelo {

// A file whose events run longer than this is taken for a damaged one.
constexpr double kLongestMidiPerformance = 3600.0;
// More channel messages than any real performance of an hour holds.
constexpr std::size_t kMostMidiEvents = 4'000'000;

// The channel messages of the file in time order (tracks merged, tempo changes applied;
// at equal times in track order, then file order). On failure answers false with a
// one-line description of the problem in `problem` and leaves `events` empty.
bool readStandardMidiFile(const std::uint8_t* data, std::size_t size,
                          std::vector<TimedEvent>& events, std::string& problem);

} // namespace tinelo
