// A VstEvents list as a host hands it over. The struct ends in an array of two pointers that
// hosts make as long as they need, so a longer list lives in storage sized for its count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/vst2/aeffectx.h"

namespace tinelo::test {

class VstEventList {
public:
    VstEventList() { assign(nullptr, 0); }

    // The list points at the events, in order; they must outlive its use.
    void assign(VstEvent* const* events, std::size_t count) {
        storage.assign(
            offsetof(VstEvents, events) + std::max<std::size_t>(count, 2) * sizeof(VstEvent*), 0);
        get()->numEvents = static_cast<VstInt32>(count);
        if (count > 0)
            std::memcpy(storage.data() + offsetof(VstEvents, events), events,
                        count * sizeof(VstEvent*));
    }
    // Every event of a range of one type (VstMidiEvent, VstMidiSysexEvent), in order.
    template <class Events>
    void assign(Events&& events) {
        std::vector<VstEvent*> pointers;
        for (auto& e : events)
            pointers.push_back(reinterpret_cast<VstEvent*>(&e));
        assign(pointers.data(), pointers.size());
    }

    VstEvents* get() { return reinterpret_cast<VstEvents*>(storage.data()); }

private:
    std::vector<unsigned char> storage;
};

} // namespace tinelo::test
