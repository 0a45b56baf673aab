// The instrument's MIDI events, made in one line: for tests that queue them directly or
// translate them into what a host hands over.
#pragma once

#include <cstdint>

#include "plugin/PluginInterface.h"

namespace tinelo {

inline MidiEvent midiEvent(std::int32_t offset, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) {
    MidiEvent e{};
    e.frameOffset = offset;
    e.bytes[0] = status;
    e.bytes[1] = data1;
    e.bytes[2] = data2;
    return e;
}

inline MidiEvent noteOn(std::int32_t offset, std::uint8_t key) {
    return midiEvent(offset, 0x90, key, 100);
}

inline MidiEvent noteOff(std::int32_t offset, std::uint8_t key) {
    return midiEvent(offset, 0x80, key, 0);
}

} // namespace tinelo
