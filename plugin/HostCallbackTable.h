// HostCallbackTable: the callbacks an adapter registers, by id.
//
// Two tables of 16 entries: ids 0..15 and 10000..10015. Other ids have no entry.
// The table itself does no locking; its owner guards it with callbackLock.
#pragma once

#include <cstdint>

#include "plugin/PluginInterface.h"

namespace tinelo {

struct HostCallbackEntry {
    HostCallback fn = nullptr;
    void* context = nullptr;
};

class HostCallbackTable {
public:
    static constexpr std::int32_t kEntries = 16;
    static constexpr std::int32_t kExtendedBase = 10000;

    // The entry of id, or NULL when id lies outside both ranges.
    HostCallbackEntry* find(std::int32_t id) {
        if (id >= 0 && id < kEntries)
            return &low[id];
        if (id >= kExtendedBase && id < kExtendedBase + kEntries)
            return &high[id - kExtendedBase];
        return nullptr;
    }

    void clear() {
        for (auto& e : low)
            e = {};
        for (auto& e : high)
            e = {};
    }

private:
    HostCallbackEntry low[kEntries];
    HostCallbackEntry high[kEntries];
};

} // namespace tinelo
