// CriticalRegion: a re-entrant lock with an unbounded wait and a zero-wait try.
//
// The instrument guards its work with five of these (callback table, processing,
// state load, state save, parameters). Order of taking them:
//   setStateLock or getStateLock  before  parameterLock
//   setStateLock                  before  processLock
//   callbackLock last, and never held while a host callback runs.
#pragma once

#include <mutex>

namespace tinelo {

class CriticalRegion {
public:
    CriticalRegion() = default;
    CriticalRegion(const CriticalRegion&) = delete;
    CriticalRegion& operator=(const CriticalRegion&) = delete;

    // Waits as long as it takes; the holding thread may enter again.
    void enter() { mutex.lock(); }
    // Never waits: true when entered, false when another thread holds the region.
    bool tryEnter() { return mutex.try_lock(); }
    // Leaves one level of entry; only the holding thread may call it.
    void leave() { mutex.unlock(); }

private:
    std::recursive_mutex mutex;
};

// Holds a region for the lifetime of a scope.
class CriticalRegionHold {
public:
    explicit CriticalRegionHold(CriticalRegion& region) : region(region) { region.enter(); }
    ~CriticalRegionHold() { region.leave(); }
    CriticalRegionHold(const CriticalRegionHold&) = delete;
    CriticalRegionHold& operator=(const CriticalRegionHold&) = delete;

private:
    CriticalRegion& region;
};

} // namespace tinelo
