/*
 * Sets the timer's pace: activity restarts the quiet clock at Busy, and afterFire picks the next
 * pace from how long it has been quiet, each returning whether the timer must be rescheduled.
 */
#include "views/TickPacer.h"

namespace tinelo {

namespace {
constexpr std::uint32_t kQuietAfterMilliseconds = 128;
constexpr std::uint32_t kRestAfterMilliseconds = 2000;
} // namespace

std::uint32_t TickPacer::interval(Pace pace) {
    switch (pace) {
    case Pace::Busy: return 16;
    case Pace::Quiet: return 32;
    case Pace::Rest: return 64;
    }
    return 16;
}

bool TickPacer::activity(std::uint32_t now) {
    quietSince = now;
    const bool changed = current != Pace::Busy;
    current = Pace::Busy;
    return changed;
}

bool TickPacer::afterFire(std::uint32_t now, bool restAllowed) {
    // Unsigned difference: the millisecond clock wraps.
    const std::uint32_t quietFor = now - quietSince;
    Pace next = Pace::Busy;
    // For example, 2500 ms quiet without rest allowed gives Quiet, and 100 ms gives Busy. After a
    // wrap, quietSince 4294967200 and now 50 give 146, so Quiet.
    if (quietFor >= kRestAfterMilliseconds && restAllowed)
        next = Pace::Rest;
    else if (quietFor >= kQuietAfterMilliseconds)
        next = Pace::Quiet;
    const bool changed = next != current;
    current = next;
    return changed;
}

} // namespace tinelo
