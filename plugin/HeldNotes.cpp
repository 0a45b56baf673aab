/*
 * Tracks, for each channel and key on port 0, how many taken note-ons hold it, how many releases
 * it has had, and how many note-ons were dropped in this block. taken stamps each note-on with its
 * key's release count, and a release zeroes the hold count and raises that release count.
 * withdrawn lowers the hold count only when the stamp matches, so a note-on released since then is
 * not counted twice. releasesNothing spends one dropped note-on per note-off and then tests the
 * hold count.
 */
#include "plugin/HeldNotes.h"

#include <cstring>

#include "plugin/MidiEventKinds.h"

namespace tinelo {

using namespace midi;

namespace {

constexpr std::uint8_t keyNumber(const MidiEvent& event) {
    return event.bytes[1] & 127;
}

} // namespace

HeldNotes::HeldNotes() {
    std::memset(holding, 0, sizeof holding);
    std::memset(generation, 0, sizeof generation);
    std::memset(droppedNoteOns, 0, sizeof droppedNoteOns);
}

std::uint32_t HeldNotes::taken(const MidiEvent& event) {
    if (event.port != 0)
        return 0;
    const std::uint8_t channel = channelOf(event);
    switch (kindOf(event)) {
    case Kind::NoteOn: {
        std::uint16_t& held = holding[channel][keyNumber(event)];
        // Counting from 0xFFFE lands on kUnsure and stays there, and withdrawn never lowers it, so
        // the key stays held until a release.
        if (held != kUnsure)
            ++held;
        // Example: a note-on stamped 3, then a note-off (generation 4): withdrawing it with stamp
        // 3 leaves the new count untouched.
        return generation[channel][keyNumber(event)];
    }
    case Kind::Release:
        if (isNoteOff(event)) {
            holding[channel][keyNumber(event)] = 0;
            ++generation[channel][keyNumber(event)];
        } else if (typeOf(event) == 0xB0 && event.bytes[1] == 123) { // all notes off
            // Of the channel-mode controllers, only 123 changes the counts; the others and pedal
            // lifts return 0 with nothing changed.
            for (int key = 0; key < 128; ++key) {
                holding[channel][key] = 0;
                ++generation[channel][key];
            }
        }
        return 0;
    case Kind::Other: return 0;
    }
    return 0;
}

void HeldNotes::withdrawn(const MidiEvent& noteOn, std::uint32_t stamp) {
    if (noteOn.port != 0 || kindOf(noteOn) != Kind::NoteOn)
        return;
    const std::uint8_t channel = channelOf(noteOn);
    std::uint16_t& held = holding[channel][keyNumber(noteOn)];
    // A note-on that a release has let go since no longer counts anyway.
    if (stamp == generation[channel][keyNumber(noteOn)] && held != kUnsure && held > 0)
        --held;
}

void HeldNotes::dropped(const MidiEvent& noteOn) {
    if (noteOn.port != 0)
        return;
    std::uint8_t& count = droppedNoteOns[channelOf(noteOn)][keyNumber(noteOn)];
    // At 255 further drops of the key go uncounted, so their note-offs keep their place.
    if (count < 255)
        ++count;
    anyDropped = true;
}

bool HeldNotes::releasesNothing(const MidiEvent& noteOff) {
    if (!anyDropped || noteOff.port != 0 || !isNoteOff(noteOff))
        return false;
    const std::uint8_t channel = channelOf(noteOff);
    std::uint8_t& count = droppedNoteOns[channel][keyNumber(noteOff)];
    if (count == 0)
        return false;
    --count; // this note-off answers that note-on, whether it stays or goes
    return holding[channel][keyNumber(noteOff)] == 0;
}

void HeldNotes::forgetDropped() {
    if (!anyDropped)
        return;
    std::memset(droppedNoteOns, 0, sizeof droppedNoteOns);
    anyDropped = false;
}

} // namespace tinelo
