// ParameterRegistry: the instrument's parameters between normalised host values
// and the plain values in engine fields.
//
// Setters run on any thread without a lock; pending values reach the engine fields
// only in flush(), which the instrument calls at its flush points (start of a block,
// activation changes, state save and load). So the engine never sees a value change
// in the middle of a block.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin/ParameterTypes.h"

namespace tinelo {

class PluginInterface;

// A normalised value and its plain value, stored together so that a flush never
// pairs one setter's value with another setter's plain value. Aligned to its size so that
// every compiler makes its atomic a plain 8-byte load and store, never a library call.
struct alignas(8) ParameterValue {
    float value;      // normalised, 0..1 (setters clamp)
    float plainValue; // toPlain(value), kept while there is a mirror
};

// One parameter. The values and dirty are written by setters on any thread and read
// by the flush on another, hence atomic.
struct PluginParameter {
    const char* id;
    const char* name;
    std::atomic<bool> dirty;
    std::atomic<ParameterValue> values;
    float plainDefault;    // what the engine field held at registration
    float* storage;        // the engine field
    std::int32_t* counter; // bumped when a flush changes the fields; may be NULL
    float minValue;
    float maxValue;
    float skew;
    ParameterConverter converter;
    ParameterMap toPlain;
    ParameterMap fromPlain;
    float* mirror; // receives the plain value at a flush; NULL for none
};

static_assert(std::atomic<ParameterValue>::is_always_lock_free, "setters must stay lock-free");

class ParameterRegistry {
public:
    static constexpr std::int32_t kMaxParameters = 32;

    // owner raises HOST_PARAMETER_CHANGED through its callHost.
    explicit ParameterRegistry(PluginInterface& owner);
    ParameterRegistry(const ParameterRegistry&) = delete;
    ParameterRegistry& operator=(const ParameterRegistry&) = delete;

    // Registration (construction time only). storage already holds the plain default.
    std::int32_t registerParameter(float* storage, const char* id, const char* name,
                                   ParameterConverter converter, float min, float max, float skew);
    std::int32_t bindCounter(float* storageOrMirror, std::int32_t* counter);
    std::int32_t bindMirror(float* storage, float* mirror);

    // Moves every pending value into its engine fields.
    void flush();

    std::int32_t count() const { return parameterCount; }
    const char* name(std::int32_t index) const;
    const char* id(std::int32_t index) const;
    float value(std::int32_t index) const;
    float defaultValue(std::int32_t index) const;
    void setValue(std::int32_t index, float value);

    // mode CONVERT_DISPLAY or CONVERT_EDIT_TEXT; text is emptied first.
    void text(std::int32_t index, char* text, float value, std::int32_t mode) const;
    // The normalised value of text, or -1.0 when it cannot be read.
    float parse(std::int32_t index, const char* text) const;

    std::int32_t findById(const char* id) const;
    std::int32_t findByStorage(const float* storage) const;

    // Indices changed since the last clear, in order of first change, each once.
    std::int32_t changedCount() const;
    const std::int32_t* changedList() const { return changed; }
    // One entry, read atomically (setters store entries atomically); -1 out of range.
    std::int32_t changedAt(std::int32_t position) const;
    void clearChanged();

    // Read-only view of a record, for tests and the engine's own checks.
    const PluginParameter* record(std::int32_t index) const;

private:
    bool inRange(std::int32_t index) const { return index >= 0 && index < parameterCount; }
    std::int32_t findHighestByStorage(const float* storage) const;
    void emptyRecord(PluginParameter& p);
    void flushRecord(PluginParameter& p);
    void markChanged(std::int32_t index);

    PluginInterface& owner;
    PluginParameter parameters[kMaxParameters];
    std::int32_t parameterCount = 0;

    // Written by setters, polled and cleared by the editor, all without a lock: an index
    // appended while the list is cleared may be missed until it changes again.
    std::atomic<bool> changedFlags[kMaxParameters];
    std::int32_t changed[kMaxParameters];
    std::atomic<std::int32_t> changedTotal{0};
};

} // namespace tinelo
