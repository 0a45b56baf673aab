/*
 * Keeps an LV2 atom sequence in a fixed buffer of 64-bit words. The constructor sizes the buffer
 * for the header plus the padded capacity and sets the sequence type. add() appends an event
 * header and the message bytes after the used part, then advances atom.size by the padded length.
 * clear() sets the size back to an empty body.
 */
#include "bench/lv2/Lv2MidiInput.h"

#include <cstring>

namespace tinelo::bench {
namespace {

// Rounds up to a multiple of 8: 3 becomes 8, 19 becomes 24.
constexpr std::uint32_t padded(std::uint32_t size) {
    return (size + 7u) & ~7u;
}

} // namespace

Lv2MidiInput::Lv2MidiInput(std::uint32_t capacity, LV2_URID sequenceType, LV2_URID midiType)
    : storage_((sizeof(LV2_Atom_Sequence) + padded(capacity)) / 8), midiType_(midiType) {
    sequence()->atom.type = sequenceType;
    sequence()->body.unit = 0; // frames
    sequence()->body.pad = 0;
    clear();
}

bool Lv2MidiInput::add(std::int64_t frame, const std::uint8_t* bytes, std::uint32_t size) {
    LV2_Atom_Sequence* seq = sequence();
    // The atom's size counts the body (unit and pad) and every event after it.
    const std::size_t used = sizeof(LV2_Atom) + seq->atom.size;
    const std::size_t room = storage_.size() * 8 - used;
    // A three-byte message needs a 16-byte event header plus 3 bytes, 19 in all, padded to 24.
    const std::uint32_t needed = padded(std::uint32_t(sizeof(LV2_Atom_Event)) + size);
    if (size == 0 || size > room || needed > room)
        return false;
    auto* at = reinterpret_cast<std::uint8_t*>(storage_.data()) + used;
    LV2_Atom_Event event{};
    event.time.frames = frame;
    event.body.size = size;
    event.body.type = midiType_;
    std::memcpy(at, &event, sizeof event);
    std::memcpy(at + sizeof event, bytes, size);
    seq->atom.size += needed;
    return true;
}

void Lv2MidiInput::clear() {
    // An empty sequence's size covers only the body, unit and pad, with no events.
    sequence()->atom.size = sizeof(LV2_Atom_Sequence_Body);
}

} // namespace tinelo::bench
