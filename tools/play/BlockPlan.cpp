// tinelo-play's blocks: host-sized, cut short where the instrument's queue would overflow.
#include "tools/play/BlockPlan.h"

#include <algorithm>
#include <cmath>

namespace tinelo {

std::int64_t eventFrame(const TimedEvent& event, double sampleRate) {
    return static_cast<std::int64_t>(std::llround(event.seconds * sampleRate));
}

PlannedBlock planBlock(const std::vector<TimedEvent>& events, std::size_t next,
                       std::int64_t position, std::int32_t frames, double sampleRate,
                       std::int32_t queueSize) {
    const std::int64_t end = position + frames;
    const auto room = static_cast<std::size_t>(std::max(queueSize, 1));
    std::size_t last = next;
    while (last < events.size() && last - next < room && eventFrame(events[last], sampleRate) < end)
        ++last;
    if (last == next + room && last < events.size()) {
        const std::int64_t leftOver = eventFrame(events[last], sampleRate);
        if (leftOver < end) // the queue is full before the block ends: end it there
            frames = static_cast<std::int32_t>(std::max<std::int64_t>(leftOver - position, 0));
    }
    return {frames, last};
}

} // namespace tinelo
