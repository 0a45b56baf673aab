// MidiQueue: what a full queue gives way to, and what a passed-by block keeps.
#include "plugin/MidiQueue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace tinelo {

namespace {

constexpr std::uint8_t typeOf(const MidiEvent& event) {
    return event.bytes[0] & 0xF0;
}

constexpr std::uint8_t channelOf(const MidiEvent& event) {
    return event.bytes[0] & 0x0F;
}

// Before every event of the next block, whatever offset the host gives those.
constexpr std::int32_t kBeforeTheBlock = std::numeric_limits<std::int32_t>::min();

} // namespace

// ---- Keys

void MidiQueue::KeySet::reset() {
    if (++mark == 0) { // after four billion passes: start the marks again
        std::fill(std::begin(marks), std::end(marks), 0u);
        mark = 1;
    }
}

bool MidiQueue::KeySet::insert(std::uint64_t key) {
    // Fibonacci hashing spreads the few bits that differ between keys over the table.
    constexpr int kShift = 64 - std::countr_zero(static_cast<unsigned>(kSlots));
    auto slot = static_cast<std::int32_t>((key * 0x9E3779B97F4A7C15ull) >> kShift);
    while (marks[slot] == mark) {
        if (keys[slot] == key)
            return false;
        slot = (slot + 1) & (kSlots - 1);
    }
    marks[slot] = mark;
    keys[slot] = key;
    return true;
}

MidiQueue::Kind MidiQueue::kindOf(const MidiEvent& event) {
    switch (typeOf(event)) {
    case 0x80: return Kind::Release;
    case 0x90: return event.bytes[2] == 0 ? Kind::Release : Kind::NoteOn;
    case 0xB0: return event.bytes[1] >= 120 ? Kind::Release : Kind::Other; // channel modes
    default: return Kind::Other;
    }
}

bool MidiQueue::isControllerValue(const MidiEvent& event) {
    switch (typeOf(event)) {
    case 0xA0:
    case 0xC0:
    case 0xD0:
    case 0xE0: return true;
    case 0xB0: return event.bytes[1] < 120;
    default: return false;
    }
}

std::uint64_t MidiQueue::keyOf(const MidiEvent& event) {
    std::uint8_t status = event.bytes[0];
    std::uint8_t data1 = event.bytes[1];
    switch (typeOf(event)) {
    case 0x90: status = 0x80 | channelOf(event); break; // velocity 0: a note-off
    case 0xC0:
    case 0xD0:
    case 0xE0: data1 = 0; break; // one value per channel
    default: break;
    }
    return std::uint64_t{event.port} << 16 | std::uint64_t{status} << 8 | data1;
}

bool MidiQueue::sameNote(const MidiEvent& noteOn, const MidiEvent& release) {
    return typeOf(release) != 0xB0 && noteOn.port == release.port &&
           channelOf(noteOn) == channelOf(release) && noteOn.bytes[1] == release.bytes[1];
}

// ---- Filling

MidiQueue::MidiQueue() {
    std::memset(events, 0, sizeof events);
}

bool MidiQueue::push(const MidiEvent& event) {
    const Kind kind = kindOf(event);
    if (size() < kCapacity) {
        if (kind == Kind::Release)
            takeDropped(event); // it answers a note-on that was dropped, if any
        append(event);
        return true;
    }
    return pushToFull(event, kind);
}

bool MidiQueue::pushToFull(const MidiEvent& event, Kind kind) {
    if (kind == Kind::Release && takeDropped(event)) {
        ++droppedCount; // its note never started
        return false;
    }
    if (!coalesced || isControllerValue(event))
        coalesce(&event);
    if (size() < kCapacity) {
        append(event);
        return true;
    }
    // Still full: the latest event of a kind below this one gives way.
    if (kind != Kind::Other) {
        std::int32_t victim = latestOf(Kind::Other);
        if (victim < 0 && kind == Kind::Release)
            victim = latestOf(Kind::NoteOn);
        if (victim >= 0) {
            const MidiEvent evicted = events[victim];
            removeAt(victim);
            ++droppedCount;
            if (kindOf(evicted) == Kind::NoteOn) {
                if (sameNote(evicted, event)) {
                    ++droppedCount; // the note-off goes with its note-on
                    return false;
                }
                rememberDropped(evicted);
            }
            append(event);
            return true;
        }
    }
    ++droppedCount;
    if (kind == Kind::NoteOn)
        rememberDropped(event);
    return false;
}

void MidiQueue::append(const MidiEvent& event) {
    const std::int32_t n = size();
    if (n == 0)
        noteOnCount = otherCount = 0;
    events[n] = event;
    countKind(event, 1);
    if (isControllerValue(event))
        coalesced = false;
    count.store(n + 1, std::memory_order_relaxed);
}

void MidiQueue::countKind(const MidiEvent& event, std::int32_t change) {
    switch (kindOf(event)) {
    case Kind::NoteOn: noteOnCount += change; break;
    case Kind::Other: otherCount += change; break;
    case Kind::Release: break;
    }
}

void MidiQueue::coalesce(const MidiEvent* incoming) {
    keys.reset();
    if (incoming && isControllerValue(*incoming))
        keys.insert(keyOf(*incoming));
    // From the latest back: a value whose key came later is replaced by that later one.
    const std::int32_t n = size();
    for (std::int32_t i = n - 1; i >= 0; --i)
        removed[i] = isControllerValue(events[i]) && !keys.insert(keyOf(events[i]));
    compact();
    coalesced = true;
}

void MidiQueue::compact() {
    const std::int32_t n = size();
    const std::int32_t wasCarried = std::min(carried.load(std::memory_order_relaxed), n);
    std::int32_t kept = 0, keptCarried = 0;
    noteOnCount = otherCount = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (removed[i])
            continue;
        if (kept != i)
            events[kept] = events[i];
        countKind(events[kept], 1);
        ++kept;
        keptCarried += i < wasCarried;
    }
    droppedCount += static_cast<std::uint64_t>(n - kept);
    carried.store(keptCarried, std::memory_order_relaxed);
    count.store(kept, std::memory_order_relaxed);
}

void MidiQueue::removeAt(std::int32_t index) {
    const std::int32_t n = size();
    countKind(events[index], -1);
    std::memmove(&events[index], &events[index + 1], sizeof(MidiEvent) * (n - index - 1));
    if (index < carried.load(std::memory_order_relaxed))
        carried.fetch_sub(1, std::memory_order_relaxed);
    count.store(n - 1, std::memory_order_relaxed);
}

std::int32_t MidiQueue::latestOf(Kind kind) const {
    if ((kind == Kind::NoteOn ? noteOnCount : otherCount) <= 0)
        return -1;
    for (std::int32_t i = size() - 1; i >= 0; --i)
        if (kindOf(events[i]) == kind)
            return i;
    return -1;
}

// ---- Dropped note-ons

void MidiQueue::rememberDropped(const MidiEvent& noteOn) {
    if (noteOn.port != 0)
        return; // its note-off will find a place
    std::uint8_t& dropped = droppedNoteOns[channelOf(noteOn)][noteOn.bytes[1] & 127];
    if (dropped < 255)
        ++dropped;
    anyDroppedNoteOn = true;
}

bool MidiQueue::takeDropped(const MidiEvent& release) {
    if (!anyDroppedNoteOn || release.port != 0 || typeOf(release) == 0xB0)
        return false;
    std::uint8_t& dropped = droppedNoteOns[channelOf(release)][release.bytes[1] & 127];
    if (dropped == 0)
        return false;
    --dropped;
    return true;
}

void MidiQueue::forgetDropped() {
    if (!anyDroppedNoteOn)
        return;
    std::memset(droppedNoteOns, 0, sizeof droppedNoteOns);
    anyDroppedNoteOn = false;
}

// ---- Blocks

void MidiQueue::clear() {
    count.store(0, std::memory_order_relaxed);
    carried.store(0, std::memory_order_relaxed);
}

void MidiQueue::blockApplied() {
    clear();
    noteOnCount = otherCount = 0;
    forgetDropped();
}

void MidiQueue::holdOver() {
    // 1. What blocks before this one left: their releases once each and each controller's
    // last value; their note-ons and the rest are dropped.
    const std::int32_t n = size();
    const std::int32_t older = std::min(carried.load(std::memory_order_relaxed), n);
    keys.reset();
    for (std::int32_t i = older - 1; i >= 0; --i) {
        const MidiEvent& e = events[i];
        const bool matters = kindOf(e) == Kind::Release || isControllerValue(e);
        removed[i] = !(matters && keys.insert(keyOf(e)));
    }
    std::fill(removed + older, removed + n, false);
    compact();

    // 2. This block's events, in their order, before whatever the next block brings.
    const std::int32_t from = carried.load(std::memory_order_relaxed);
    const std::int32_t to = size();
    stableSort(from, to);
    for (std::int32_t i = from; i < to; ++i)
        events[i].frameOffset = kBeforeTheBlock;
    carried.store(to, std::memory_order_relaxed);
    forgetDropped();
}

// ---- Sorting

void MidiQueue::sortByOffset() {
    stableSort(0, size());
}

void MidiQueue::stableSort(std::int32_t from, std::int32_t to) {
    const auto earlier = [](const MidiEvent& a, const MidiEvent& b) {
        return a.frameOffset < b.frameOffset;
    };
    MidiEvent* const first = events + from;
    const std::int32_t n = to - from;
    // Hosts deliver events in order: one pass finds that out.
    if (n < 2 || std::is_sorted(first, first + n, earlier))
        return;
    // Bottom-up merge sort, O(n log n) for any order: runs of doubling width merged back and
    // forth between the queue and the scratch array. Merging takes equal offsets from the
    // earlier run first, so events at one offset keep their queue order.
    MidiEvent* in = first;
    MidiEvent* out = scratch;
    for (std::int32_t width = 1; width < n; width *= 2) {
        for (std::int32_t low = 0; low < n; low += 2 * width) {
            const std::int32_t middle = std::min(low + width, n);
            const std::int32_t high = std::min(low + 2 * width, n);
            std::merge(in + low, in + middle, in + middle, in + high, out + low, earlier);
        }
        std::swap(in, out);
    }
    if (in != first)
        std::copy(in, in + n, first);
}

} // namespace tinelo
