// Marking objects with cairo user data whose destroy function forgets them.
#include "graphics/natives/LiveObjects.h"

#include <mutex>
#include <type_traits>
#include <unordered_map>

namespace tinelo {

namespace {

// Its address is the user-data key.
const cairo_user_data_key_t kLiveKey{};

struct Marks {
    std::mutex mutex;
    std::unordered_map<const void*, bool> scaledFont; // by object: whether it is a scaled font
};

// Never destroyed: cairo may destroy marked objects while static destructors run.
Marks& marks() {
    static Marks* all = new Marks;
    return *all;
}

void forget(void* object) {
    Marks& all = marks();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.scaledFont.erase(object);
}

// cairo keeps user data per object kind behind functions of the same shape.
template <typename T>
void mark(T* object, void* (*get)(T*, const cairo_user_data_key_t*),
          cairo_status_t (*set)(T*, const cairo_user_data_key_t*, void*, cairo_destroy_func_t)) {
    if (!object || get(object, &kLiveKey))
        return;
    Marks& all = marks();
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        all.scaledFont[object] = std::is_same_v<T, cairo_scaled_font_t>;
    }
    // cairo's static error objects take no user data (and call no destroy function).
    if (set(object, &kLiveKey, object, forget) != CAIRO_STATUS_SUCCESS)
        forget(object);
}

} // namespace

void markLiveObject(cairo_t* object) {
    mark(object, cairo_get_user_data, cairo_set_user_data);
}

void markLiveObject(cairo_surface_t* object) {
    mark(object, cairo_surface_get_user_data, cairo_surface_set_user_data);
}

void markLiveObject(cairo_pattern_t* object) {
    mark(object, cairo_pattern_get_user_data, cairo_pattern_set_user_data);
}

void markLiveObject(cairo_font_face_t* object) {
    mark(object, cairo_font_face_get_user_data, cairo_font_face_set_user_data);
}

void markLiveObject(cairo_scaled_font_t* object) {
    mark(object, cairo_scaled_font_get_user_data, cairo_scaled_font_set_user_data);
}

bool anyMarkedObjectAlive() {
    Marks& all = marks();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const auto& [object, scaledFont] : all.scaledFont) {
        if (!scaledFont || cairo_scaled_font_get_reference_count(
                               static_cast<cairo_scaled_font_t*>(const_cast<void*>(object))) > 0)
            return true;
    }
    return false;
}

} // namespace tinelo
