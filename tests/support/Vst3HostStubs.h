// Small host-side objects for driving a VST 3 component as a host would:
// a component handler that records what it is told, parameter queues, an
// event list and a host application with a name.
#pragma once

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vst3test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Objects on the test's stack: counting is not needed, so addRef and release do nothing.
#define VST3TEST_STACK_UNKNOWN(Interface)                                    \
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override { \
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||                 \
            FUnknownPrivate::iidEqual(iid, Interface::iid)) {                \
            *obj = static_cast<Interface*>(this);                            \
            return kResultOk;                                                \
        }                                                                    \
        *obj = nullptr;                                                      \
        return kNoInterface;                                                 \
    }                                                                        \
    uint32 PLUGIN_API addRef() override {                                    \
        return 1;                                                            \
    }                                                                        \
    uint32 PLUGIN_API release() override {                                   \
        return 1;                                                            \
    }

// Each edit call is kept twice: in the vector of its kind and as a word in `edits`. Every call
// answers kResultOk, so the component never sees an edit refused.
class RecordingHandler : public IComponentHandler {
public:
    // Only FUnknown and IComponentHandler are answered; any other iid sets the pointer to null and
    // gives kNoInterface.
    VST3TEST_STACK_UNKNOWN(IComponentHandler)
    RecordingHandler() {
        // The first 256 performs and 16 restarts fit in capacity made here; more still fit as the
        // vectors grow.
        performed.reserve(256);
        restarts.reserve(16);
    }
    tresult PLUGIN_API beginEdit(ParamID id) override {
        begun.push_back(id);
        note('b', id);
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
        // Every perform lands here with its value, including those that `edits` folds into one
        // word.
        performed.emplace_back(id, value);
        note('p', id);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        ended.push_back(id);
        note('e', id);
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        // Restarts are kept only here; they add no word to `edits`.
        restarts.push_back(flags);
        return kResultOk;
    }

    std::vector<ParamID> begun, ended;
    std::vector<std::pair<ParamID, ParamValue>> performed;
    std::vector<int32> restarts;
    // The edits in order, one word each: b begin, p perform, e end, with the id; a run of
    // performs of one id is one "p".
    std::string edits;

private:
    void note(char kind, ParamID id) {
        const std::string word = kind + std::to_string(id);
        // A perform is dropped only when its word equals the last word written: b7 p7 p7 p7 gives
        // "b7 p7", but p7 p8 p7 gives three words.
        if (kind == 'p' && word == lastWord)
            return;
        // A space goes between words and none before the first: a begin of 7 and then a perform of
        // 7 make "b7 p7".
        edits += (edits.empty() ? "" : " ") + word;
        lastWord = word;
    }
    // This is the last word of any kind, so a perform right after a begin or end of the same id is
    // always written.
    std::string lastWord;
};

class HostApplication : public IHostApplication {
public:
    VST3TEST_STACK_UNKNOWN(IHostApplication)
    explicit HostApplication(const char* name) : name(name) {}
    tresult PLUGIN_API getName(String128 out) override {
        // Converts the ASCII name into the host's 128-unit String128 buffer.
        UString(out, 128).fromAscii(name);
        return kResultOk;
    }
    // No class can be made here: for any cid and iid the pointer is set to null and
    // kNotImplemented is returned.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
        *obj = nullptr;
        return kNotImplemented;
    }
    const char* name;
};

class ValueQueue final : public IParamValueQueue {
public:
    VST3TEST_STACK_UNKNOWN(IParamValueQueue)
    explicit ValueQueue(ParamID id) : id(id) {}
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
        // An index outside 0..count-1 answers kInvalidArgument and leaves offset and value as they
        // were.
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        offset = points[index].first;
        value = points[index].second;
        return kResultOk;
    }
    // Points are appended as given, neither sorted by offset nor merged, and index is the new
    // point's place: 2 after two points.
    tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override {
        index = getPointCount();
        points.emplace_back(offset, value);
        return kResultOk;
    }
    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

class ParameterChanges : public IParameterChanges {
public:
    VST3TEST_STACK_UNKNOWN(IParameterChanges)
    // Reserved up front so that queues never move while a block reads them.
    ParameterChanges() { queues.reserve(64); }
    // Points for an id already present join its queue, so add(5, 0, 0.1) then add(5, 32, 0.2) make
    // one queue of two points; a new id opens a queue at the end.
    void add(ParamID id, int32 offset, ParamValue value) {
        for (ValueQueue& queue : queues)
            if (queue.id == id) {
                queue.points.emplace_back(offset, value);
                return;
            }
        queues.emplace_back(id);
        queues.back().points.emplace_back(offset, value);
    }
    void clear() { queues.clear(); }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        return index >= 0 && index < getParameterCount() ? &queues[index] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
        // This always appends a fresh empty queue, even when one for this id exists, whereas add
        // reuses it; index is the new queue's place in the list.
        index = getParameterCount();
        queues.emplace_back(id);
        return &queues.back();
    }
    std::vector<ValueQueue> queues;
};

// Note events as hosts make them (no note ids).
inline Event noteOnEvent(int32 offset, int16 pitch, float velocity, int16 channel = 0) {
    // Value-initialisation zeroes every field not set below, such as busIndex, flags, tuning and
    // length.
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // Both note-on and note-off events carry -1, so only channel and pitch tie a note-off to its
    // note-on.
    e.noteOn.noteId = -1;
    return e;
}

inline Event noteOffEvent(int32 offset, int16 pitch, float velocity = 0.0f, int16 channel = 0) {
    Event e{};
    e.type = Event::kNoteOffEvent;
    e.sampleOffset = offset;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    return e;
}

class EventList : public IEventList {
public:
    VST3TEST_STACK_UNKNOWN(IEventList)
    EventList() { events.reserve(64); }
    // Events are kept in call order, not sorted by offset, and getEvent hands them back in that
    // order.
    void noteOn(int32 offset, int16 pitch, float velocity, int16 channel = 0) {
        events.push_back(noteOnEvent(offset, pitch, velocity, channel));
    }
    void noteOff(int32 offset, int16 pitch, float velocity = 0.0f, int16 channel = 0) {
        events.push_back(noteOffEvent(offset, pitch, velocity, channel));
    }
    void clear() { events.clear(); }
    int32 PLUGIN_API getEventCount() override { return static_cast<int32>(events.size()); }
    // An index outside 0..count-1 answers kInvalidArgument and leaves e unchanged; otherwise e
    // gets a copy.
    tresult PLUGIN_API getEvent(int32 index, Event& e) override {
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;
        e = events[index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event& e) override {
        events.push_back(e);
        return kResultOk;
    }
    std::vector<Event> events;
};

// One block for a stereo output bus, as a host hands it to process. The sample
// buffers, changes and events stay the caller's; `data` points into this object, so it
// is neither copied nor moved.
struct StereoBlock {
    // Only the output bus, sample count, changes and events are set; every other ProcessData field
    // keeps the value its own initialisation gives.
    StereoBlock(float* left, float* right, int32 frames, IParameterChanges* changes = nullptr,
                IEventList* events = nullptr)
        : channels{left, right} {
        output.numChannels = 2;
        // data.outputs points at output, whose channelBuffers32 points at channels, and channels
        // holds the caller's two buffers.
        output.channelBuffers32 = channels;
        data.numSamples = frames;
        data.numOutputs = 1;
        data.outputs = &output;
        // Both default to null, and process then gets no parameter changes or events.
        data.inputParameterChanges = changes;
        data.inputEvents = events;
    }
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;

    float* channels[2];
    AudioBusBuffers output{};
    ProcessData data;
};

// A title or other String128 as 8-bit text.
inline std::string text(const String128 s) {
    // 129 bytes hold the 128 units of a String128 and a terminating zero.
    char out[129];
    UString(const_cast<char16*>(s), 128).toAscii(out, sizeof out);
    return out;
}

} // namespace vst3test
