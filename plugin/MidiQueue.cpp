// MidiQueue: what a full queue gives way to, and what a passed-by block keeps.
#include "plugin/MidiQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tinelo {

using namespace midi;

namespace {

bool sameNote(const MidiEvent& noteOn, const MidiEvent& release) {
    return isNoteOff(release) && noteOn.port == release.port &&
           channelOf(noteOn) == channelOf(release) && noteOn.bytes[1] == release.bytes[1];
}

int listOf(Kind kind) {
    return kind == Kind::NoteOn ? 0 : 1;
}

} // namespace

MidiQueue::MidiQueue() {
    std::memset(records, 0, sizeof records);
    std::memset(removed, 0, sizeof removed);
    resetIndex();
}

std::int32_t MidiQueue::size() const {
    return clearRequested.load(std::memory_order_relaxed) ? 0 : count;
}

// ---- Filling

bool MidiQueue::push(const MidiEvent& event) {
    takeClearRequest();
    if (count < kCapacity) {
        // With room, an event only waits: what may give way is found once the queue is full.
        place(event, count++, {}, true);
        return true;
    }
    if (!indexed)
        rebuildIndex();
    const bool inOrder = event.frameOffset >= latestOffset;
    if (!inOrder)
        arrivedOutOfOrder(event);
    const Pairing pairing = inOrder ? pairWithWaiting(event) : Pairing{};
    return pushToFull(event, kindOf(event), pairing, inOrder);
}

MidiQueue::Pairing MidiQueue::pairWithWaiting(const MidiEvent& event) const {
    if (!isControllerValue(event))
        return {};
    const ControllerIndex::Entry* waiting = controllers.find(keyOf(event));
    if (!waiting || waiting->slot < 0 || waiting->slot >= count ||
        records[waiting->slot].seq != waiting->seq)
        return {};
    if (isPedal(event)) {
        if (isPressed(records[waiting->slot].event) != isPressed(event))
            return {};
        return {Pairing::Repeats, waiting->slot};
    }
    if (waiting->epoch != noteEpoch[channelOf(event)])
        return {}; // a note event of its channel came between
    return {Pairing::Replaces, waiting->slot};
}

bool MidiQueue::pushToFull(const MidiEvent& event, Kind kind, Pairing pairing, bool inOrder) {
    if ((kind == Kind::Release && held.releasesNothing(event)) ||
        pairing.kind == Pairing::Repeats) {
        ++droppedCount;
        return false;
    }
    std::int32_t slot = -1;
    if (pairing.kind == Pairing::Replaces) {
        slot = pairing.waiting;
        vacate(slot);
        pairing = {}; // what it replaced is gone: it is now the value later ones meet
    } else {
        slot = takeSpare();
    }
    if (slot < 0 && kind != Kind::Other)
        slot = evictFor(event, kind);
    if (slot < 0) {
        ++droppedCount;
        if (kind == Kind::NoteOn)
            held.dropped(event);
        return false;
    }
    place(event, slot, pairing, inOrder);
    return true;
}

void MidiQueue::place(const MidiEvent& event, std::int32_t slot, Pairing pairing, bool inOrder) {
    Record& record = records[slot];
    record.event = event;
    record.seq = nextSeq++;
    record.stamp = held.taken(event);
    if (indexed) {
        latestOffset = std::max(latestOffset, event.frameOffset);
        index(slot, pairing, inOrder);
    }
}

void MidiQueue::index(std::int32_t slot, Pairing pairing, bool inOrder) {
    const Record& record = records[slot];
    const MidiEvent& event = record.event;
    const Kind kind = kindOf(event);
    if (kind != Kind::Release)
        link(slot, listOf(kind));
    if (kind != Kind::Other)
        ++noteEpoch[channelOf(event)];
    if (!inOrder || !isControllerValue(event))
        return;
    const auto spare = [this, &event](std::int32_t at) {
        if (spareCount < kCapacity)
            spares[spareCount++] = {at, records[at].seq, event.frameOffset};
    };
    switch (pairing.kind) {
    case Pairing::Repeats:
        spare(slot); // the first of the run stays the value later ones meet
        return;
    case Pairing::Replaces: spare(pairing.waiting); break;
    case Pairing::Alone: break;
    }
    controllers.set(keyOf(event), slot, record.seq, noteEpoch[channelOf(event)]);
}

void MidiQueue::vacate(std::int32_t slot) {
    unlink(slot);
    held.withdrawn(records[slot].event, records[slot].stamp);
    ++droppedCount;
}

std::int32_t MidiQueue::takeSpare() {
    while (spareCount > 0) {
        const Spare spare = spares[--spareCount];
        if (spare.slot < count && records[spare.slot].seq == spare.seq) {
            vacate(spare.slot);
            return spare.slot;
        }
    }
    return -1;
}

std::int32_t MidiQueue::evictFor(const MidiEvent& incoming, Kind kind) {
    std::int32_t victim = latest[kOtherList];
    if (victim < 0 && kind == Kind::Release)
        victim = latest[kNoteOnList];
    if (victim < 0)
        return -1;
    const MidiEvent evicted = records[victim].event;
    vacate(victim);
    // Its note-off, when it comes, may go with it; a release of that very note stays, as
    // other voices of the key may need it.
    if (kindOf(evicted) == Kind::NoteOn && !sameNote(evicted, incoming))
        held.dropped(evicted);
    return victim;
}

void MidiQueue::link(std::int32_t slot, int list) {
    previous[slot] = latest[list];
    following[slot] = -1;
    if (latest[list] >= 0)
        following[latest[list]] = static_cast<std::int16_t>(slot);
    latest[list] = static_cast<std::int16_t>(slot);
}

void MidiQueue::unlink(std::int32_t slot) {
    const Kind kind = kindOf(records[slot].event);
    if (kind == Kind::Release)
        return;
    const int list = listOf(kind);
    if (previous[slot] >= 0)
        following[previous[slot]] = following[slot];
    if (following[slot] >= 0)
        previous[following[slot]] = previous[slot];
    else
        latest[list] = previous[slot];
}

void MidiQueue::forgetPairs() {
    spareCount = 0;
    controllers.reset();
}

void MidiQueue::arrivedOutOfOrder(const MidiEvent& event) {
    // A pair lies across the event when its later value comes after it: the spares came in
    // order, so those are on top.
    while (spareCount > 0 && spares[spareCount - 1].until > event.frameOffset)
        --spareCount;
    // A later value of its controller must not be judged against one before it.
    if (isControllerValue(event))
        controllers.forget(keyOf(event));
}

void MidiQueue::resetIndex() {
    latest[kNoteOnList] = latest[kOtherList] = -1;
    latestOffset = kBeforeTheBlock;
    forgetPairs();
}

void MidiQueue::rebuildIndex() {
    resetIndex();
    std::uint32_t carried = 0;
    nextSeq = 0;
    for (std::int32_t slot = 0; slot < count; ++slot) {
        Record& record = records[slot];
        carried += record.seq < carriedEnd;
        record.seq = nextSeq++;
        const bool inOrder = record.event.frameOffset >= latestOffset;
        if (!inOrder)
            arrivedOutOfOrder(record.event);
        const Pairing pairing = inOrder ? pairWithWaiting(record.event) : Pairing{};
        latestOffset = std::max(latestOffset, record.event.frameOffset);
        index(slot, pairing, inOrder);
    }
    carriedEnd = carried;
    indexed = true;
}

// ---- Emptying

void MidiQueue::clear() {
    clearRequested.store(true, std::memory_order_release);
}

void MidiQueue::takeClearRequest() {
    if (!clearRequested.load(std::memory_order_acquire) ||
        !clearRequested.exchange(false, std::memory_order_acq_rel))
        return;
    for (std::int32_t i = 0; i < count; ++i) // never to sound
        held.withdrawn(records[i].event, records[i].stamp);
    empty();
}

void MidiQueue::empty() {
    count = 0;
    nextSeq = 0;
    carriedEnd = 0;
    indexed = false;
    resetIndex();
    held.forgetDropped();
}

void MidiQueue::blockApplied() {
    takeClearRequest();
    empty();
}

void MidiQueue::holdOver() {
    takeClearRequest();
    if (count == 0) {
        empty();
        return;
    }
    sortRecords();
    // 1. What blocks before this one left, reduced in its order.
    std::int32_t older = 0;
    while (older < count && records[older].seq < carriedEnd)
        ++older;
    reduceCarried(older);
    // 2. This block's events, in their order, before whatever the next block brings; all of
    // them are now kept from passed-by blocks.
    nextSeq = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        records[i].event.frameOffset = kBeforeTheBlock;
        records[i].seq = nextSeq++;
    }
    carriedEnd = nextSeq;
    indexed = false;
    held.forgetDropped();
}

void MidiQueue::reduceCarried(std::int32_t older) {
    controllers.reset(); // here: each controller's kept value, and each release once
    for (std::int32_t i = 0; i < older; ++i) {
        const MidiEvent& event = records[i].event;
        const Kind kind = kindOf(event);
        const std::uint64_t key = keyOf(event);
        const ControllerIndex::Entry* before = controllers.find(key);
        std::uint32_t& epoch = noteEpoch[channelOf(event)];
        removed[i] = true;
        if (isControllerValue(event)) {
            if (isPedal(event)) {
                if (before && isPressed(records[before->slot].event) == isPressed(event))
                    continue;
            } else if (before && before->epoch == epoch) {
                removed[before->slot] = true;
            }
            removed[i] = false;
            if (kind == Kind::Release)
                ++epoch;
            controllers.set(key, i, 0, epoch);
        } else if (kind == Kind::Release && !before) {
            removed[i] = false; // where it first came: later ones of its key release nothing
            ++epoch;
            controllers.set(key, i, 0, epoch);
        } else if (kind == Kind::NoteOn) {
            held.withdrawn(event, records[i].stamp);
        }
    }
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (i < older && removed[i])
            continue;
        if (kept != i)
            records[kept] = records[i];
        ++kept;
    }
    droppedCount += static_cast<std::uint64_t>(count - kept);
    count = kept;
}

// ---- Sorting

void MidiQueue::sortByOffset() {
    takeClearRequest();
    if (sortRecords())
        indexed = false;
}

bool MidiQueue::sortRecords() {
    const auto earlier = [](const Record& a, const Record& b) {
        return a.event.frameOffset != b.event.frameOffset
                   ? a.event.frameOffset < b.event.frameOffset
                   : a.seq < b.seq;
    };
    const std::int32_t n = count;
    // Hosts deliver events in order: one pass finds that out.
    if (n < 2 || std::is_sorted(records, records + n, earlier))
        return false;
    // Bottom-up merge sort, O(n log n) for any order: runs of doubling width merged back and
    // forth between the queue and the scratch array.
    Record* in = records;
    Record* out = scratch;
    for (std::int32_t width = 1; width < n; width *= 2) {
        for (std::int32_t low = 0; low < n; low += 2 * width) {
            const std::int32_t middle = std::min(low + width, n);
            const std::int32_t high = std::min(low + 2 * width, n);
            std::merge(in + low, in + middle, in + middle, in + high, out + low, earlier);
        }
        std::swap(in, out);
    }
    if (in != records)
        std::copy(in, in + n, records);
    return true;
}

} // namespace tinelo
