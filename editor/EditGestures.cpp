// The editor's edit gestures (see the header).
#include "editor/EditGestures.h"

#include <vector>

#include "platform/clock/Clock.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

// The outer source and button are saved so a nested event call gives them back; eventStarts sees
// the new source before it is stored.
EditGestures::EventScope::EventScope(EditGestures& gestures, Source source, std::int32_t button)
    : gestures(gestures), outerSource(gestures.source), outerButton(gestures.button) {
    gestures.eventStarts(source);
    gestures.source = source;
    gestures.button = button;
}

// The outer source is back in place before eventEnds, which works from the ended source and button
// passed to it.
EditGestures::EventScope::~EventScope() {
    const Source source = gestures.source;
    const std::int32_t button = gestures.button;
    gestures.source = outerSource;
    gestures.button = outerButton;
    gestures.eventEnds(source, button);
}

bool EditGestures::isParameter(std::int32_t index) const {
    return plugin && index >= 0 && index < plugin->getNumParameters();
}

// Only reached for parameters that passed isParameter, so plugin is non-null here.
void EditGestures::sendEdit(std::int32_t id, std::int32_t index) {
    plugin->callHost(id, "", &index, sizeof index, EXT_READ | EXT_NOTIFY);
}

// Only the first opening sends begin edit; later starts and changes share the same entry.
EditGestures::Gesture& EditGestures::openGesture(std::int32_t index) {
    auto [place, isNew] = open.try_emplace(index);
    if (isNew)
        sendEdit(HOST_BEGIN_EDIT, index);
    return place->second;
}

// The end edit goes out only when no script start and no wheel hold remain.
void EditGestures::closeIfUnheld(std::int32_t index) {
    auto place = open.find(index);
    if (place == open.end() || place->second.starts > 0 || place->second.wheel)
        return;
    open.erase(place);
    sendEdit(HOST_END_EDIT, index);
}

void EditGestures::start(std::int32_t index) {
    if (!isParameter(index))
        return;
    Gesture& gesture = openGesture(index);
    ++gesture.starts;
    if (source == Source::Press)
        gesture.pressButtons |= button;
    if (source == Source::Wheel)
        holdForWheel(index);
}

// Ends without a matching start are ignored; the last end also forgets the press buttons.
void EditGestures::end(std::int32_t index) {
    auto place = open.find(index);
    if (place == open.end() || place->second.starts == 0)
        return;
    if (--place->second.starts == 0)
        place->second.pressButtons = 0;
    closeIfUnheld(index);
}

// A wheel change joins the burst's hold, and a change on an open gesture joins it; only otherwise
// does the change get a gesture of its own.
bool EditGestures::openForChange(std::int32_t index) {
    if (!isParameter(index))
        return false;
    if (source == Source::Wheel) {
        holdForWheel(index);
        return false;
    }
    if (open.count(index))
        return false;
    openGesture(index);
    return true;
}

// turnedNow is cleared at each wheel event, so the first turn of an event releases every other
// control's hold, while controls changed by the same event keep theirs.
void EditGestures::holdForWheel(std::int32_t index) {
    // A turn on another control than the last turn's: the burst on that one is over.
    if (turnedNow.insert(index).second)
        releaseWheel(&turnedNow);
    openGesture(index).wheel = true;
    lastWheelTurn = millisecondClock();
}

// Indices are collected first because closeIfUnheld erases from open.
void EditGestures::releaseWheel(const std::set<std::int32_t>* keep) {
    std::vector<std::int32_t> released;
    for (auto& [index, gesture] : open) {
        if (gesture.wheel && !(keep && keep->count(index))) {
            gesture.wheel = false;
            released.push_back(index);
        }
    }
    for (std::int32_t index : released)
        closeIfUnheld(index);
}

void EditGestures::eventStarts(Source next) {
    if (next == Source::Wheel)
        turnedNow.clear();
    else if (next != Source::Passive)
        releaseWheel(nullptr);
}

// A press of button 1 that opened a gesture with two starts: its release clears pressButtons and
// starts, and the gesture ends unless a wheel burst still holds it.
void EditGestures::eventEnds(Source ended, std::int32_t released) {
    if (ended == Source::Release && released != 0) {
        // What a press of this button opened ends with its release, also when the script
        // never said so (its control lost the release).
        std::vector<std::int32_t> pressed;
        for (auto& [index, gesture] : open) {
            if (gesture.pressButtons & released) {
                gesture.pressButtons &= ~released;
                if (gesture.pressButtons == 0)
                    gesture.starts = 0;
                pressed.push_back(index);
            }
        }
        for (std::int32_t index : pressed)
            closeIfUnheld(index);
    }
}

// With lastWheelTurn 4294967000 and the clock at 200 after a wrap, the difference is 496, so the
// burst ends.
void EditGestures::tick() {
    bool wheelHeld = false;
    for (const auto& entry : open)
        wheelHeld |= entry.second.wheel;
    // Unsigned difference: the clock wraps.
    if (wheelHeld && millisecondClock() - lastWheelTurn >= kWheelPauseMilliseconds)
        releaseWheel(nullptr);
}

// Each entry is erased before its end edit is sent, and every gesture ends, holds or not.
void EditGestures::endAll() {
    while (!open.empty()) {
        const std::int32_t index = open.begin()->first;
        open.erase(open.begin());
        sendEdit(HOST_END_EDIT, index);
    }
}

} // namespace tinelo
