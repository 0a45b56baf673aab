// MidiQueue: the MIDI events waiting for the block that applies them.
//
// A fixed array of records, filled by the host's event calls and emptied by the block;
// nothing in it allocates. When it is full it gives way where nothing audible is lost,
// and drops only what it must:
//   - a controller value (poly or channel pressure, control change, program, pitch bend)
//     replaces an earlier value of the same controller on the same port and channel that
//     waits in the queue, so controller points alone never crowd out a note;
//   - a release (note-off, note-on with velocity 0, the channel-mode controllers 120..127)
//     takes the place of the latest waiting event that is neither a release nor a note-on,
//     else of the latest note-on; a note-on takes the place of the latest event that is
//     neither;
//   - a note-off whose note-on was dropped in the same block is dropped with it.
// What is still left over is dropped: a release only when nothing but releases waits.
// Every event taken in and never to be applied is counted.
//
// A block that passes the instrument by (a state load, an inactive instrument, a block the
// adapter cannot render) keeps its events for the next block, which applies them at its
// start, in their order, before its own.
// Events kept over from blocks before that are reduced to what still matters: their
// note-ons are dropped (notes played while the instrument was passed by never sound later),
// their releases are kept once each, and of each controller its last value.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin/PluginInterface.h"

namespace tinelo {

class MidiQueue {
public:
    static constexpr std::int32_t kCapacity = 2048;

    MidiQueue();
    MidiQueue(const MidiQueue&) = delete;
    MidiQueue& operator=(const MidiQueue&) = delete;

    // Takes one event, giving way as described above; false when the event is dropped.
    bool push(const MidiEvent& event);
    std::int32_t size() const { return count.load(std::memory_order_relaxed); }
    const MidiEvent& operator[](std::int32_t index) const { return events[index]; }
    // Stable sort by signed frame offset, in place (a merge through a fixed scratch array).
    void sortByOffset();
    // Empties the queue. Safe on another thread than the one filling it (a suspend while
    // the host delivers events); the filling thread forgets its dropped notes at its next
    // blockApplied or holdOver.
    void clear();
    // The block has applied every event: empties the queue.
    void blockApplied();
    // The block passed the instrument by: its events wait for the next block (see above).
    void holdOver();
    // Events taken in and never to be applied, since construction.
    std::uint64_t dropped() const { return droppedCount; }

private:
    enum class Kind {
        Release,
        NoteOn,
        Other
    };

    // Keys of events (port, status, first data byte where it names a controller or note),
    // each at most once; a fixed open-addressed table, emptied by advancing its mark.
    class KeySet {
    public:
        void reset();
        bool insert(std::uint64_t key); // true when the key was not in the set
    private:
        // A power of two with room to spare for the most keys one pass inserts (the queue
        // and one incoming event).
        static constexpr std::int32_t kSlots = 2 * kCapacity;
        static_assert((kSlots & (kSlots - 1)) == 0);
        std::uint64_t keys[kSlots] = {};
        std::uint32_t marks[kSlots] = {};
        std::uint32_t mark = 0;
    };

    static Kind kindOf(const MidiEvent& event);
    static bool isControllerValue(const MidiEvent& event);
    static std::uint64_t keyOf(const MidiEvent& event);
    static bool sameNote(const MidiEvent& noteOn, const MidiEvent& release);

    void append(const MidiEvent& event);
    void countKind(const MidiEvent& event, std::int32_t change);
    // Removes the records marked in `removed` (and counts them dropped), keeping the order
    // of the rest.
    void compact();
    void removeAt(std::int32_t index);
    // Drops every controller value that a later one (or `incoming`) replaces.
    void coalesce(const MidiEvent* incoming);
    // The latest waiting event of the kind, or -1.
    std::int32_t latestOf(Kind kind) const;
    bool pushToFull(const MidiEvent& event, Kind kind);
    void stableSort(std::int32_t from, std::int32_t to);
    // Note-ons dropped in the current block, by channel and note (port 0 only).
    void rememberDropped(const MidiEvent& noteOn);
    bool takeDropped(const MidiEvent& release);
    void forgetDropped();

    MidiEvent events[kCapacity];
    // Atomic only so that clear() may run on another thread; the records pass between
    // calls that never overlap.
    std::atomic<std::int32_t> count{0};
    // Records 0..carried-1 come from blocks that passed the instrument by.
    std::atomic<std::int32_t> carried{0};
    // No controller value waiting has a later one of its own: a coalescing pass can free
    // nothing until another value comes.
    bool coalesced = true;
    // How many waiting events are note-ons and how many neither notes nor releases: at
    // least as many as there are (a clear() on another thread leaves them high until the
    // queue fills again), so that a full queue looks for none where there are none.
    std::int32_t noteOnCount = 0;
    std::int32_t otherCount = 0;
    std::uint64_t droppedCount = 0;
    std::uint8_t droppedNoteOns[16][128] = {};
    bool anyDroppedNoteOn = false;
    KeySet keys;
    bool removed[kCapacity] = {};
    MidiEvent scratch[kCapacity];
};

} // namespace tinelo
