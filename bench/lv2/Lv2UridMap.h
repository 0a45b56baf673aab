// The urid:map feature a host hands to plug-ins: each URI gets a small number of its own,
// the same one every time it is asked for.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tinelo::bench {

class Lv2UridMap {
public:
    Lv2UridMap();
    Lv2UridMap(const Lv2UridMap&) = delete;
    Lv2UridMap& operator=(const Lv2UridMap&) = delete;

    LV2_URID map(const char* uri);

    // The feature to pass at instantiation; it points into this object.
    const LV2_Feature* feature() const { return &feature_; }

private:
    static LV2_URID mapThunk(LV2_URID_Map_Handle handle, const char* uri);

    // A plug-in may map from any of its threads.
    std::mutex lock_;
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Feature feature_{};
};

} // namespace tinelo::bench
