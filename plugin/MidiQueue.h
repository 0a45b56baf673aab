// MidiQueue: the MIDI events waiting for the block that applies them.
//
// A fixed array of records, filled by the host's event calls and emptied by the block;
// nothing in it allocates or locks. Events are applied in the order of their frame offsets,
// and at one offset in the order they came: that order is what "before" and "between" mean
// below.
//
// When it is full it gives way where nothing audible is lost, and drops only what it must:
//   - a controller value (poly or channel pressure, control change, program, pitch bend)
//     stands in for the waiting value of its controller (same port and channel) when no note
//     event or release of that channel lies between them; a pedal (64..69) pressed and
//     released are different values, and a pedal repeating its waiting state adds nothing;
//   - an event that needs room takes the place of such a replaced value; else a release
//     (note-off, note-on of velocity 0, the channel modes 120..127, a hold pedal's lift)
//     takes the place of the latest waiting event that is neither a release nor a note-on,
//     else of the latest note-on; a note-on takes the place of the latest event that is
//     neither;
//   - a note-off whose note-on was dropped in the same block goes with it, unless another
//     note-on of its key waits or sounds (see HeldNotes).
// What is still left over is dropped: a release only when nothing but releases waits. Every
// event taken in and never to be applied is counted. Each event costs a small, bounded amount
// of work, full or not: the queue looks for what may give way in one pass when it first fills,
// and keeps that up to date from then on.
//
// Giving way judges order by arrival, which is the applied order when hosts deliver events
// by their offsets; an event that comes earlier than one before it makes the queue forget
// what it had found replaceable across that event's time.
//
// A block that passes the instrument by (a state load, an inactive instrument, a block the
// adapter cannot render) keeps its events for the next block, which applies them at its
// start, in their order, before its own. Events kept over from blocks before that are reduced
// to what still matters, in their order: their note-ons are dropped (notes played while the
// instrument was passed by never sound later), each release is kept where it first came, and
// a controller's values merge by the rules above.
//
// Threads: one thread at a time fills and empties the queue (the host's event calls and the
// block never overlap). clear() may come from any thread: it only asks, and the next call of
// the filling thread empties the queue before it does anything else; until then size() is 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "plugin/ControllerIndex.h"
#include "plugin/HeldNotes.h"
#include "plugin/MidiEventKinds.h"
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
    std::int32_t size() const;
    // The records in place; in the applied order after sortByOffset.
    const MidiEvent& operator[](std::int32_t index) const { return records[index].event; }
    // Puts the records in the order they apply: by signed frame offset, then by arrival.
    void sortByOffset();
    // Asks for the queue to be emptied (a suspend); safe on any thread.
    void clear();
    // The block has applied every event: empties the queue.
    void blockApplied();
    // The block passed the instrument by: its events wait for the next block (see above).
    void holdOver();
    // Events taken in and never to be applied, since construction.
    std::uint64_t dropped() const { return droppedCount; }

private:
    // Before every event of the next block, whatever offset the host gives those.
    static constexpr std::int32_t kBeforeTheBlock = std::numeric_limits<std::int32_t>::min();

    struct Record {
        MidiEvent event;
        std::uint32_t seq;   // arrival number within the queue's contents
        std::uint32_t stamp; // a note-on's mark from HeldNotes
    };
    // What an incoming controller value means for the waiting value of its controller.
    struct Pairing {
        enum Kind {
            Alone,    // nothing waiting that it bears on
            Replaces, // the waiting value may go: this one stands in for it
            Repeats   // a pedal already in this state: this one may go
        } kind = Alone;
        std::int32_t waiting = -1;
    };
    struct Spare {
        std::int32_t slot;
        std::uint32_t seq;
        std::int32_t until; // the offset of the later value, which makes this one spare
    };
    static constexpr int kNoteOnList = 0;
    static constexpr int kOtherList = 1;

    void takeClearRequest();
    void empty();
    Pairing pairWithWaiting(const MidiEvent& event) const;
    bool pushToFull(const MidiEvent& event, midi::Kind kind, Pairing pairing, bool inOrder);
    void place(const MidiEvent& event, std::int32_t slot, Pairing pairing, bool inOrder);
    void index(std::int32_t slot, Pairing pairing, bool inOrder);
    // Takes a record out of the queue before its slot is used again (counted as dropped).
    void vacate(std::int32_t slot);
    std::int32_t takeSpare();
    std::int32_t evictFor(const MidiEvent& incoming, midi::Kind kind);
    void link(std::int32_t slot, int list);
    void unlink(std::int32_t slot);
    void forgetPairs();
    // An event came earlier than one before it: what was spare across its time is no more.
    void arrivedOutOfOrder(const MidiEvent& event);
    void resetIndex();
    // Indexes the records in their present order, numbering their arrival so.
    void rebuildIndex();
    void reduceCarried(std::int32_t older);
    // Sorts by offset and arrival; true when records moved.
    bool sortRecords();

    Record records[kCapacity];
    std::int32_t count = 0;
    std::atomic<bool> clearRequested{false};
    std::uint32_t nextSeq = 0;
    // Records that arrived before this mark were kept from blocks that passed the instrument by.
    std::uint32_t carriedEnd = 0;
    // The latest offset taken since the queue was last empty: arrivals before it are out of order.
    std::int32_t latestOffset = kBeforeTheBlock;
    // Whether the index below describes the records: built when the queue first fills, and
    // kept from then on; a sort or a passed-by block leaves it to be built again.
    bool indexed = false;

    // Waiting note-ons, and events that are neither notes nor releases, each in arrival order.
    std::int16_t previous[kCapacity];
    std::int16_t following[kCapacity];
    std::int16_t latest[2] = {-1, -1};
    // Records that may go without anything audible changing, by their `until`: those came in
    // order.
    Spare spares[kCapacity];
    std::int32_t spareCount = 0;
    // Note events and releases taken so far, by channel: what a replaced value must not skip.
    std::uint32_t noteEpoch[16] = {};
    ControllerIndex controllers;
    HeldNotes held;

    std::uint64_t droppedCount = 0;
    bool removed[kCapacity];
    Record scratch[kCapacity];
};

} // namespace tinelo
