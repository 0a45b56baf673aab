// What a MIDI event means to a queue that must give way when full: whether it releases
// something, starts a note or only sets a value, and which controller a value belongs to.
#pragma once

#include <cstdint>

#include "plugin/PluginInterface.h"

namespace tinelo::midi {

enum class Kind {
    // Note-offs, note-ons of velocity 0, the channel-mode controllers 120..127 and a hold
    // pedal's lift: each lets sounding notes go.
    Release,
    NoteOn,
    // Everything else: controller values, a pedal pressed, system messages.
    Other
};

constexpr std::uint8_t typeOf(const MidiEvent& event) {
    return event.bytes[0] & 0xF0;
}

constexpr std::uint8_t channelOf(const MidiEvent& event) {
    return event.bytes[0] & 0x0F;
}

// The pedals 64..69 (sustain, portamento, sostenuto, soft, legato, hold 2) are switches:
// pressed from 64 up.
constexpr bool isPedal(const MidiEvent& event) {
    return typeOf(event) == 0xB0 && event.bytes[1] >= 64 && event.bytes[1] <= 69;
}

constexpr bool isPressed(const MidiEvent& pedal) {
    return pedal.bytes[2] >= 64;
}

// Sustain, sostenuto and hold 2 keep released notes sounding until they are lifted.
constexpr bool isHoldPedal(const MidiEvent& event) {
    return typeOf(event) == 0xB0 &&
           (event.bytes[1] == 64 || event.bytes[1] == 66 || event.bytes[1] == 69);
}

constexpr Kind kindOf(const MidiEvent& event) {
    switch (typeOf(event)) {
    case 0x80: return Kind::Release;
    case 0x90: return event.bytes[2] == 0 ? Kind::Release : Kind::NoteOn;
    case 0xB0:
        if (event.bytes[1] >= 120 || (isHoldPedal(event) && !isPressed(event)))
            return Kind::Release;
        return Kind::Other;
    default: return Kind::Other;
    }
}

constexpr bool isNoteOff(const MidiEvent& event) {
    return typeOf(event) == 0x80 || (typeOf(event) == 0x90 && event.bytes[2] == 0);
}

// A value that a later value of the same controller may stand in for: poly and channel
// pressure, control changes below the channel modes, program, pitch bend.
constexpr bool isControllerValue(const MidiEvent& event) {
    switch (typeOf(event)) {
    case 0xA0:
    case 0xC0:
    case 0xD0:
    case 0xE0: return true;
    case 0xB0: return event.bytes[1] < 120;
    default: return false;
    }
}

// Names what an event sets or lets go: port, status (a note-on of velocity 0 as the note-off
// it is) and the first data byte where it names a controller or a note.
constexpr std::uint64_t keyOf(const MidiEvent& event) {
    std::uint8_t status = event.bytes[0];
    std::uint8_t data1 = event.bytes[1];
    switch (typeOf(event)) {
    case 0x90: status = 0x80 | channelOf(event); break;
    case 0xC0:
    case 0xD0:
    case 0xE0: data1 = 0; break; // one value per channel
    default: break;
    }
    return std::uint64_t{event.port} << 16 | std::uint64_t{status} << 8 | data1;
}

} // namespace tinelo::midi
