// TickPacer: how often an open editor's timer fires, so that an editor nobody is using costs its
// host little. The script's ticks still follow the clock (16 ms steps, at most two a fire):
//
// - Busy (input, drawing or a parameter change within the last 128 ms): every 16 ms.
// - Quiet: every 32 ms, each fire running the two steps that period holds, so the script keeps
//   its count of ticks and the host's run loop wakes half as often.
// - At rest (quiet for two seconds, with the pointer elsewhere and no text field or dialog
//   holding the keyboard): every 64 ms, and a fire only looks whether the instrument changed;
//   no tick runs. Nothing in the panel moves then but what follows the instrument, and that
//   polls only every fourth tick anyway; a change, input or drawing makes it busy again.
#pragma once

#include <cstdint>

namespace tinelo {

class TickPacer {
public:
    enum class Pace {
        Busy,
        Quiet,
        Rest
    };

    // The timer's interval at a pace.
    static std::uint32_t interval(Pace pace);

    // Something happened at `now` (milliseconds): busy from here. True when the pace changed.
    bool activity(std::uint32_t now);
    // A fire that ran its steps has ended at `now`: the pace for the next. True when it changed.
    bool afterFire(std::uint32_t now, bool restAllowed);
    Pace pace() const { return current; }

private:
    Pace current = Pace::Busy;
    std::uint32_t quietSince = 0;
};

} // namespace tinelo
