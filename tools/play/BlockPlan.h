// Which events each of tinelo-play's process calls hands the instrument.
//
// The instrument queues a fixed number of events for a block and loses any beyond that.
// tinelo-play chooses its own block boundaries, so it never offers more: where more events
// fall within one block than the queue holds, the block is played in parts, the first ending
// at the first event left over, which opens the next part. Events at one frame beyond the
// queue's size go in parts of no frames, which apply events without moving time on. Every
// event reaches the instrument once, at its own frame, and the audio is cut where it would
// be anyway, at the events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/play/PlayEvents.h"

namespace tinelo {

struct PlannedBlock {
    std::int32_t frames;  // as many as asked for, or fewer (even 0) where the queue fills
    std::size_t endEvent; // it takes the events from the one asked for up to this one
};

// The frame an event falls on at this sample rate.
std::int64_t eventFrame(const TimedEvent& event, double sampleRate);

// The process call that starts at `position` with event `next`: at most `frames` frames (the
// rest of the block) and at most `queueSize` (at least 1) events. Events are in time order,
// none before `position`. When the call ends early, events it takes at its end frame act at
// its very end: that is the instant where the next call starts.
PlannedBlock planBlock(const std::vector<TimedEvent>& events, std::size_t next,
                       std::int64_t position, std::int32_t frames, double sampleRate,
                       std::int32_t queueSize);

} // namespace tinelo
