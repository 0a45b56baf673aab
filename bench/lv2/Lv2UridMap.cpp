/*
 * Gives each URI an id from a map kept under a mutex; the feature's handle points to this object
 * so the C thunk can reach it.
 */
#include "bench/lv2/Lv2UridMap.h"

namespace tinelo::bench {

Lv2UridMap::Lv2UridMap() {
    map_.handle = this;
    map_.map = &Lv2UridMap::mapThunk;
    feature_.URI = LV2_URID__map;
    feature_.data = &map_;
}

LV2_URID Lv2UridMap::map(const char* uri) {
    std::lock_guard<std::mutex> hold(lock_);
    // 0 means "no id", so ids start at 1.
    auto [at, added] = ids_.try_emplace(uri, LV2_URID(ids_.size() + 1));
    return at->second;
}

LV2_URID Lv2UridMap::mapThunk(LV2_URID_Map_Handle handle, const char* uri) {
    // A null URI maps to 0.
    return uri ? static_cast<Lv2UridMap*>(handle)->map(uri) : 0;
}

} // namespace tinelo::bench
