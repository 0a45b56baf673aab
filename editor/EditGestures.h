// EditGestures: the edit gestures an open editor holds toward the host.
//
// Hosts build their automation modes (touch, latch) on gestures: every change an editor reports
// is to lie between a begin and an end edit of its parameter, opened when the user takes hold of
// a control and closed when he lets go. The script opens and closes gestures itself around a
// drag (automateStart on the press, automateEnd on the release). A parameter the script sets
// while no gesture of its own is open gets one here: around that one change, or, when a wheel
// turn made it, held for the whole burst of turns, until they pause (by the clock: a host whose
// idle calls come late or not at all runs fewer ticks) or another action comes.
//
// A gesture never outlives what opened it: the release of the button whose press opened it ends
// it, and so do a modal state, a state load, the view's going out of sight and the editor's
// close. The host sees one begin and one end per gesture, whatever nests inside; ends without a
// begin go nowhere.
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace tinelo {

class PluginInterface;

class EditGestures {
public:
    // Milliseconds without a wheel turn after which a wheel burst's gesture ends, at the first
    // tick from then (30 of the views' 16 ms ticks).
    static constexpr std::uint32_t kWheelPauseMilliseconds = 480;

    // What the editor is handling while the script runs.
    enum class Source {
        Passive, // moves, ticks, paints, parameter updates: no action of the user's on a control
        Press,
        Release,
        Wheel,
        Action, // keys and text: ends a wheel burst
    };

    explicit EditGestures(PluginInterface* plugin) : plugin(plugin) {}
    ~EditGestures() { endAll(); }
    EditGestures(const EditGestures&) = delete;
    EditGestures& operator=(const EditGestures&) = delete;

    // Held around one event call into the script; button is the press's or release's code.
    class EventScope {
    public:
        EventScope(EditGestures& gestures, Source source, std::int32_t button = 0);
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        EditGestures& gestures;
        Source outerSource;
        std::int32_t outerButton;
    };

    // The script's automateStart and automateEnd.
    void start(std::int32_t index);
    void end(std::int32_t index);

    // A parameter change the script makes: applied inside the open gesture of its parameter,
    // else inside one of its own.
    template <class Apply>
    void change(std::int32_t index, Apply&& apply) {
        const bool own = openForChange(index);
        apply();
        if (own)
            closeIfUnheld(index);
    }

    // One tick: a wheel burst that has paused ends.
    void tick();
    // Ends every open gesture.
    void endAll();

    bool isOpen(std::int32_t index) const { return open.count(index) != 0; }

private:
    struct Gesture {
        std::int32_t starts = 0;       // the script's starts not yet ended
        std::int32_t pressButtons = 0; // buttons whose presses started it
        bool wheel = false;            // held by the wheel burst
    };

    bool isParameter(std::int32_t index) const;
    void sendEdit(std::int32_t id, std::int32_t index);
    Gesture& openGesture(std::int32_t index);
    void closeIfUnheld(std::int32_t index);
    // Answers whether the change needs a gesture of its own, which is then open.
    bool openForChange(std::int32_t index);
    void holdForWheel(std::int32_t index);
    // Lets go of the wheel's hold on every gesture but those in keep (may be null); the ones
    // nothing else holds end.
    void releaseWheel(const std::set<std::int32_t>* keep);
    void eventStarts(Source source);
    void eventEnds(Source source, std::int32_t button);

    PluginInterface* plugin;
    std::map<std::int32_t, Gesture> open;
    Source source = Source::Passive;
    std::int32_t button = 0;
    // The parameters the current wheel turn changed, and when the last turn came (the views'
    // millisecond clock).
    std::set<std::int32_t> turnedNow;
    std::uint32_t lastWheelTurn = 0;
};

} // namespace tinelo
