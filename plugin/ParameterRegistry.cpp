// The parameter registry: registration, lock-free setters, flush and field bindings.
#include "plugin/ParameterRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/ParameterConverters.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

namespace {

// Flush comparisons: a value that is not a number counts as equal, so a NaN in an
// engine field never makes the flush write or bump a counter.
bool differs(float a, float b) {
    if (std::isnan(a) || std::isnan(b))
        return false;
    return a != b;
}

// Asks a converter for one of its maps (mode 3 or 4); NULL when it hands out none.
ParameterMap askForMap(ParameterConverter converter, std::int32_t mode, float min, float max,
                       float skew) {
    alignas(ParameterMap) char buffer[64] = {};
    float scratch = 0.0f;
    if (converter(&scratch, buffer, mode, min, max, skew) != 1)
        return nullptr;
    ParameterMap map = nullptr;
    std::memcpy(&map, buffer, sizeof map);
    return map;
}

} // namespace

ParameterRegistry::ParameterRegistry(PluginInterface& owner) : owner(owner) {
    for (auto& p : parameters)
        emptyRecord(p);
    for (auto& flag : changedFlags)
        flag.store(false, std::memory_order_relaxed);
    std::memset(changed, 0, sizeof changed);
}

void ParameterRegistry::emptyRecord(PluginParameter& p) {
    p.id = nullptr;
    p.name = nullptr;
    p.dirty.store(false, std::memory_order_relaxed);
    p.values.store({0.0f, 0.0f}, std::memory_order_relaxed);
    p.plainDefault = 0.0f;
    p.storage = nullptr;
    p.counter = nullptr;
    p.minValue = 0.0f;
    p.maxValue = 1.0f;
    p.skew = 1.0f;
    p.converter = convertPlain;
    p.toPlain = mapLinear;
    p.fromPlain = mapLinearInverse;
    p.mirror = nullptr;
}

std::int32_t ParameterRegistry::registerParameter(float* storage, const char* id, const char* name,
                                                  ParameterConverter converter, float min,
                                                  float max, float skew) {
    if (parameterCount >= kMaxParameters)
        return -1;
    const std::int32_t index = parameterCount;
    PluginParameter& p = parameters[index];
    emptyRecord(p);
    p.id = id ? id : "";
    p.name = name ? name : "";
    p.storage = storage;
    if (converter) {
        p.converter = converter;
        if (ParameterMap map = askForMap(converter, CONVERT_TO_PLAIN_MAP, min, max, skew))
            p.toPlain = map;
        if (ParameterMap map = askForMap(converter, CONVERT_FROM_PLAIN_MAP, min, max, skew))
            p.fromPlain = map;
    }
    p.minValue = min;
    p.maxValue = max;
    p.skew = skew;
    if (storage) {
        p.plainDefault = *storage;
        p.values.store({*storage, 0.0f}, std::memory_order_relaxed);
    }
    parameterCount = index + 1;
    bindMirror(storage, storage);
    return index;
}

std::int32_t ParameterRegistry::findHighestByStorage(const float* storage) const {
    for (std::int32_t i = parameterCount - 1; i >= 0; --i)
        if (parameters[i].storage == storage)
            return i;
    return -1;
}

std::int32_t ParameterRegistry::bindCounter(float* storageOrMirror, std::int32_t* counter) {
    for (std::int32_t i = parameterCount - 1; i >= 0; --i) {
        PluginParameter& p = parameters[i];
        if (p.storage == storageOrMirror || p.mirror == storageOrMirror) {
            p.counter = counter;
            return i;
        }
    }
    return -1;
}

std::int32_t ParameterRegistry::bindMirror(float* storage, float* mirror) {
    const std::int32_t index = findHighestByStorage(storage);
    if (index < 0)
        return -1;
    PluginParameter& p = parameters[index];
    if (storage && p.dirty.load(std::memory_order_acquire))
        flushRecord(p);

    // Leaving self-binding: the field holds a plain value; give it back its normalised form.
    ParameterValue values = p.values.load(std::memory_order_relaxed);
    if (storage && p.mirror == storage && mirror != storage) {
        values.value = p.fromPlain(*storage, p.minValue, p.maxValue, p.skew);
        p.values.store(values, std::memory_order_relaxed);
        *storage = values.value;
    }
    p.mirror = mirror;
    if (!mirror)
        return index;
    if (mirror == storage) {
        values.value = p.fromPlain(*storage, p.minValue, p.maxValue, p.skew);
        p.values.store(values, std::memory_order_relaxed);
        return index;
    }
    values.plainValue = p.toPlain(values.value, p.minValue, p.maxValue, p.skew);
    p.values.store(values, std::memory_order_relaxed);
    *mirror = values.plainValue;
    return index;
}

void ParameterRegistry::flushRecord(PluginParameter& p) {
    // Clear the flag before reading the values: a setter that lands meanwhile marks
    // the record dirty again and is picked up by the next flush instead of being lost.
    // Most blocks find nothing set: a plain load first keeps the exchange, which takes the
    // cache line for writing, off their path.
    if (!p.dirty.load(std::memory_order_relaxed) ||
        !p.dirty.exchange(false, std::memory_order_acquire))
        return;
    const ParameterValue values = p.values.load(std::memory_order_relaxed);
    const float value = values.value;
    const float plain = values.plainValue;
    const bool write = (p.storage != p.mirror && differs(*p.storage, value)) ||
                       (p.mirror && differs(*p.mirror, plain));
    if (!write)
        return;
    // One store per field: a self-bound field receives its plain value directly, so a
    // reader on another thread never sees the normalised value in passing.
    const bool plainGoesToMirror = p.mirror && p.toPlain;
    if (p.storage != p.mirror || !plainGoesToMirror)
        *p.storage = value;
    if (plainGoesToMirror)
        *p.mirror = plain;
    if (p.counter)
        ++*p.counter;
}

void ParameterRegistry::flush() {
    for (std::int32_t i = 0; i < parameterCount; ++i) {
        PluginParameter& p = parameters[i];
        if (p.storage)
            flushRecord(p);
    }
}

const char* ParameterRegistry::name(std::int32_t index) const {
    return inRange(index) ? parameters[index].name : nullptr;
}

const char* ParameterRegistry::id(std::int32_t index) const {
    return inRange(index) ? parameters[index].id : nullptr;
}

float ParameterRegistry::value(std::int32_t index) const {
    return inRange(index) ? parameters[index].values.load(std::memory_order_relaxed).value : 0.0f;
}

float ParameterRegistry::defaultValue(std::int32_t index) const {
    if (!inRange(index))
        return 0.0f;
    const PluginParameter& p = parameters[index];
    return p.fromPlain(p.plainDefault, p.minValue, p.maxValue, p.skew);
}

void ParameterRegistry::setValue(std::int32_t index, float value) {
    if (!inRange(index))
        return;
    // Hosts, stored states and scripts can hand in any float, but the maps and the engine
    // hold only for 0..1 (one step above 1 already takes the square root of a negative
    // number): values are limited where they come in, and a NaN stands for the default.
    if (std::isnan(value))
        value = defaultValue(index);
    value = std::clamp(value, 0.0f, 1.0f);
    PluginParameter& p = parameters[index];
    ParameterValue values = p.values.load(std::memory_order_relaxed);
    if (value == values.value || std::isnan(values.value))
        return;
    values.value = value;
    if (p.toPlain && p.mirror)
        values.plainValue = p.toPlain(value, p.minValue, p.maxValue, p.skew);
    p.values.store(values, std::memory_order_relaxed);
    p.dirty.store(true, std::memory_order_release);

    ParameterChange change{index, value};
    owner.callHost(HOST_PARAMETER_CHANGED, nullptr, &change, sizeof change, EXT_READ | EXT_NOTIFY);
    markChanged(index);
}

void ParameterRegistry::markChanged(std::int32_t index) {
    if (changedFlags[index].exchange(true, std::memory_order_acq_rel))
        return;
    const std::int32_t slot = changedTotal.fetch_add(1, std::memory_order_acq_rel);
    // A clear racing with setters can push the total past the table (drop rather than
    // overrun) and hand one slot to two setters (hence the atomic store).
    if (slot < kMaxParameters)
        std::atomic_ref<std::int32_t>(changed[slot]).store(index, std::memory_order_release);
}

std::int32_t ParameterRegistry::changedCount() const {
    const std::int32_t total = changedTotal.load(std::memory_order_acquire);
    return total < kMaxParameters ? total : kMaxParameters;
}

std::int32_t ParameterRegistry::changedAt(std::int32_t position) const {
    if (position < 0 || position >= changedCount())
        return -1;
    // atomic_ref needs a non-const object; the load does not write it.
    return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(changed[position]))
        .load(std::memory_order_acquire);
}

void ParameterRegistry::clearChanged() {
    // Empty the list before the flags: a setter in between finds its flag still set and
    // skips the append, but its flag is cleared next, so its following change is listed.
    changedTotal.store(0, std::memory_order_release);
    for (std::int32_t i = 0; i < parameterCount; ++i)
        changedFlags[i].store(false, std::memory_order_release);
}

void ParameterRegistry::text(std::int32_t index, char* text, float value, std::int32_t mode) const {
    if (text)
        text[0] = '\0';
    if (!inRange(index))
        return;
    const PluginParameter& p = parameters[index];
    float v = value;
    p.converter(&v, text, mode, p.minValue, p.maxValue, p.skew);
}

float ParameterRegistry::parse(std::int32_t index, const char* text) const {
    if (!inRange(index))
        return -1.0f;
    const PluginParameter& p = parameters[index];
    float v = p.values.load(std::memory_order_relaxed).value;
    // Mode 2 only reads the text; the converter signature is shared with the writers.
    if (p.converter(&v, const_cast<char*>(text), CONVERT_PARSE, p.minValue, p.maxValue, p.skew) !=
        1)
        return -1.0f;
    return v;
}

std::int32_t ParameterRegistry::findById(const char* id) const {
    if (!id)
        return -1;
    for (std::int32_t i = 0; i < parameterCount; ++i)
        if (std::strcmp(parameters[i].id, id) == 0)
            return i;
    return -1;
}

std::int32_t ParameterRegistry::findByStorage(const float* storage) const {
    for (std::int32_t i = 0; i < parameterCount; ++i)
        if (parameters[i].storage == storage)
            return i;
    return -1;
}

const PluginParameter* ParameterRegistry::record(std::int32_t index) const {
    return inRange(index) ? &parameters[index] : nullptr;
}

} // namespace tinelo
