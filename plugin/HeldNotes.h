// HeldNotes: which keys a note-off could still release, and which note-ons a full queue
// dropped in the current block.
//
// A note-off whose note-on was dropped would release nothing, and may go too, but only when
// no other note-on of its key waits or sounds: an instrument releases every voice of a key
// with one note-off. A key counts as held from a note-on the queue took (waiting, or applied
// in an earlier block) until a release of that key or an all-notes-off on its channel; a
// taken note-on that is later dropped no longer counts. Where it cannot be sure (a count at
// its limit) it keeps the key held, so that the note-off stays. Port 0 only: a note-off on
// another port always keeps its place.
#pragma once

#include <cstdint>

#include "plugin/PluginInterface.h"

namespace tinelo {

class HeldNotes {
public:
    HeldNotes();

    // An event the queue took: a note-on holds its key (the answer stamps the record, to
    // tell later whether it still counts); a release lets its keys go.
    std::uint32_t taken(const MidiEvent& event);
    // A taken note-on will never be applied.
    void withdrawn(const MidiEvent& noteOn, std::uint32_t stamp);
    // A note-on that never got into the queue.
    void dropped(const MidiEvent& noteOn);
    // A note-off answering a note-on dropped in this block, whose key nothing else holds:
    // it would release nothing.
    bool releasesNothing(const MidiEvent& noteOff);
    // A new block: its dropped note-ons are forgotten (their note-offs, later, find a place).
    void forgetDropped();

private:
    static constexpr std::uint16_t kUnsure = 0xFFFF;

    std::uint16_t holding[16][128];    // note-ons taken since the key's last release
    std::uint32_t generation[16][128]; // releases of the key so far
    std::uint8_t droppedNoteOns[16][128];
    bool anyDropped = false;
};

} // namespace tinelo
