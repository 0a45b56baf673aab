// An instrument that answers the contract from plain fields and records what
// the adapter asks of it, so adapter tests can see every call.
#pragma once

#include "plugin/PluginInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vst3test {

using namespace tinelo;

// A scriptable instrument for adapter tests: it answers the plugin contract from public fields
// that a test sets, and it logs every call the adapter makes into other public fields that the
// test then inspects. The static create() records each new instance in last, so a test can reach
// the object that the adapter's factory built. Parameter changes go back to the host through
// callHost and the callback registered for HOST_PARAMETER_CHANGED. process counts each block and
// runs the optional duringProcess hook. After that it either records a pass-by, when outputs is
// null, or fills both outputs with 0.5.
class FakeInstrument final : public PluginInterface {
public:
    // Every parameter accessor bounds-checks its index against this count. Fresh values start at
    // 0.25, the same as getParameterDefault.
    static constexpr int kParameters = 13;

    // The most recent instance: tests reach the instrument the adapter made.
    static inline FakeInstrument* last = nullptr;
    // release() clears last only while it still points to this instance, so a newer instance stays
    // reachable.
    static PluginInterface* create() { return last = new FakeInstrument(); }
    // MIDI inputs of the instruments made from now on.
    static inline std::int32_t midiInputsOfNext = 1;

    // Read once at construction, so resetting midiInputsOfNext afterwards only affects instruments
    // made later.
    std::int32_t midiInputs = midiInputsOfNext;

    // The reserve lets queueMidi push up to 4096 events without reallocating.
    FakeInstrument() : values(kParameters, 0.25f) { midi.reserve(4096); }

    void release() override {
        if (last == this)
            last = nullptr;
        delete this;
    }
    void setHostContext(void* context) override { hostContext = context; }
    void* getHostContext() override { return hostContext; }
    std::int32_t getInterfaceVersion() override { return 1; }
    // For "hoststr", size counts the terminator, so size - 1 bytes are kept; for example, a size
    // of 10 keeps 9 characters. The method returns 0 for every name.
    std::int32_t extension(const char* name, void* buffer, std::int32_t size,
                           std::int32_t) override {
        if (name && !std::strcmp(name, "hoststr") && buffer && size > 0)
            hostName.assign(static_cast<const char*>(buffer), size - 1);
        return 0;
    }
    // Ids outside 0..15 are dropped without any error.
    void setHostCallback(std::int32_t id, HostCallback fn, void* context) override {
        if (id >= 0 && id < 16) {
            callbacks[id] = fn;
            contexts[id] = context;
        }
    }
    HostCallback getHostCallback(std::int32_t id) override {
        return id >= 0 && id < 16 ? callbacks[id] : nullptr;
    }
    void* getHostCallbackContext(std::int32_t id) override {
        return id >= 0 && id < 16 ? contexts[id] : nullptr;
    }
    std::int32_t callHost(std::int32_t id, const char* key, void* data, std::int32_t size,
                          std::int32_t flags) override {
        HostCallback fn = getHostCallback(id);
        // Each id has its own stored context. An id with no callback gives 0.
        return fn ? fn(this, contexts[id], key, data, size, flags) : 0;
    }
    bool isSynth() override { return true; }
    bool wantsMidi() override { return true; }
    std::int32_t getNumMidiInputs() override { return midiInputs; }
    const char* getName() override { return "Fake"; }
    // An inputMask of 0 gives no inputs, 4 gives one, and any other mask gives two.
    std::int32_t getNumInputs() override { return inputMask == 0 ? 0 : inputMask == 4 ? 1 : 2; }
    std::int32_t getNumOutputs() override { return 2; }
    std::int32_t getNumSideChainInputs() override { return sideChainInputs; }
    SpeakerMask getSideChainSpeakerMask() override { return 4; }
    void setSideChainConnected(bool connected) override { sideChainConnected = connected; }
    void setSampleRate(float hertz) override { sampleRate = hertz; }
    void setBlockSize(std::int32_t frames) override { blockSize = frames; }
    void setTempo(double bpm) override { tempo = bpm; }
    void setPlaying(bool p) override { playing = p; }
    void setOffline(bool o) override { offline = o; }
    float getSampleRate() override { return sampleRate; }
    std::int32_t getBlockSize() override { return blockSize; }
    double getTempo() override { return tempo; }
    bool isPlaying() override { return playing; }
    void reset() override {}
    bool resume() override { return active = true; }
    bool isActive() override { return active; }
    void suspend() override { active = false; }
    void queueMidi(const MidiEvent* events, std::int32_t count) override {
        for (std::int32_t i = 0; i < count; ++i)
            midi.push_back(events[i]);
    }
    void handleSysEx(std::int32_t, const std::uint8_t*, std::int32_t size) override {
        sysExBytes += size;
    }
    // The counter and lastPosition are updated before the hook runs, so the hook sees this block
    // already counted. With outputs present, exactly two channels of frames samples are written.
    void process(std::int64_t position, float**, float** outputs, std::int32_t,
                 std::int32_t frames) override {
        ++processCalls;
        lastPosition = position;
        if (duringProcess)
            duringProcess(*this);
        if (!outputs) {
            ++passedBy;
            return;
        }
        for (int c = 0; c < 2; ++c)
            for (std::int32_t i = 0; i < frames; ++i)
                outputs[c][i] = 0.5f;
    }
    // An empty blob returns 0 and leaves data null. Otherwise the copy comes from malloc, and
    // freeState releases it.
    std::int32_t getState(void** data) override {
        *data = nullptr;
        if (stateBlob.empty())
            return 0;
        *data = std::malloc(stateBlob.size());
        std::memcpy(*data, stateBlob.data(), stateBlob.size());
        return static_cast<std::int32_t>(stateBlob.size());
    }
    void* allocState(std::int32_t size) override { return std::malloc(size); }
    void freeState(void* data) override { std::free(data); }
    // The call is counted and the bytes are kept even when acceptState refuses them.
    bool setState(const void* data, std::int32_t size) override {
        ++setStateCalls;
        loaded.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        return acceptState;
    }
    std::int32_t getLatency() override { return latency; }
    std::int32_t getTail() override { return 0; }
    std::int32_t getNumParameters() override { return kParameters; }
    const char* getParameterName(std::int32_t index) override {
        return index >= 0 && index < kParameters ? "Param" : nullptr;
    }
    float getParameterDefault(std::int32_t) override { return 0.25f; }
    float getParameter(std::int32_t index) override {
        return index >= 0 && index < kParameters ? values[index] : 0.0f;
    }
    // An out-of-range index or an unchanged value never reaches the host. On a fresh instance, for
    // example, setting 0.25 reports nothing.
    void setParameter(std::int32_t index, float value) override {
        if (index < 0 || index >= kParameters || values[index] == value)
            return;
        values[index] = value;
        ParameterChange change{index, value};
        callHost(HOST_PARAMETER_CHANGED, nullptr, &change, sizeof change, 5);
    }
    float getParameterExtra() override { return 0.0f; }
    // Shows the value times ten, so 0.5 reads "5.0 dB"; parseParameter does the reverse.
    void getParameterDisplay(std::int32_t index, char* text, float value) override {
        std::snprintf(text, 32, "%.1f dB", value * 10.0f);
    }
    void getParameterEditText(std::int32_t, char* text, float value) override {
        std::snprintf(text, 32, "%.1f", value);
    }
    float parseParameter(std::int32_t, const char* text) override {
        char* end = nullptr;
        float v = std::strtof(text, &end);
        // Text without a leading number yields -1, and "5" yields 0.5.
        return end == text ? -1.0f : v / 10.0f;
    }
    // Stereo out on one bus is accepted when the input matches either the current inputMask or
    // acceptedInput.
    bool isChannelConfigSupported(SpeakerMask in, SpeakerMask out, std::int32_t buses) override {
        return (in == inputMask && out == 3 && buses == 1) ||
               (in == acceptedInput && out == 3 && buses == 1);
    }
    // An unsupported request leaves inputMask as it was.
    void setChannelConfig(SpeakerMask in, SpeakerMask out, std::int32_t buses) override {
        if (isChannelConfigSupported(in, out, buses))
            inputMask = in;
    }
    void getChannelConfig(SpeakerMask* in, SpeakerMask* out, std::int32_t* buses) override {
        if (in)
            *in = inputMask;
        if (out)
            *out = 3;
        if (buses)
            *buses = 1;
    }
    // The key must not be null, since strcmp reads it. Any key not listed here returns nullptr.
    const char* getDescriptor(const char* key) override {
        if (!std::strcmp(key, "vst3uuid"))
            return "01234567-89AB-CDEF-0123-456789abcdef";
        if (!std::strcmp(key, "version"))
            return "2.0";
        if (!std::strcmp(key, "vst3subcat"))
            return "Instrument";
        return nullptr;
    }
    bool hasMethods() override { return true; }
    PluginMethod getMethod(const char*, const char*) override { return nullptr; }

    // What the adapter did.
    void* hostContext = nullptr;
    HostCallback callbacks[16] = {};
    void* contexts[16] = {};
    std::string hostName;
    std::vector<float> values;
    std::vector<MidiEvent> midi;
    std::vector<char> stateBlob, loaded;
    bool acceptState = true;
    int setStateCalls = 0;
    int processCalls = 0;
    int passedBy = 0;                                 // process calls without outputs
    void (*duringProcess)(FakeInstrument&) = nullptr; // what the instrument does in a block
    std::int64_t lastPosition = 0;
    std::int32_t sysExBytes = 0;
    std::int32_t latency = 0;
    SpeakerMask inputMask = 0;
    SpeakerMask acceptedInput = 0; // a second input layout the instrument takes
    std::int32_t sideChainInputs = 0;
    bool sideChainConnected = false;
    // These defaults are reported until the adapter calls the matching setter.
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 512;
    double tempo = 120.0;
    bool playing = false, offline = false, active = false;
};

} // namespace vst3test
