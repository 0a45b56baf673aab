// The buffer behind an atom input port: a sequence of MIDI events for the next run,
// written by the host before the run and emptied after it.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

namespace tinelo::bench {

class Lv2MidiInput {
public:
    // `capacity`: bytes of events one run can carry. The ids are the host's for
    // atom:Sequence and midi:MidiEvent.
    Lv2MidiInput(std::uint32_t capacity, LV2_URID sequenceType, LV2_URID midiType);

    // A message at `frame` of the next run; frames must not go backwards. False when the
    // buffer is full or the message is empty or longer than the buffer can hold.
    bool add(std::int64_t frame, const std::uint8_t* bytes, std::uint32_t size);

    // Empties the sequence (it keeps its type, as the port buffer must).
    void clear();

    // What the port is connected to.
    void* port() { return sequence(); }

private:
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage_.data()); }

    // 64-bit words: every atom in the sequence starts on an 8-byte boundary.
    std::vector<std::uint64_t> storage_;
    LV2_URID midiType_;
};

} // namespace tinelo::bench
