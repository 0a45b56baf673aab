// AudioPluginFinal<T>: completes an engine class T (derived from AudioPluginBase)
// into a concrete instrument.
//
// It owns the host context, configuration, activation state, the five critical
// regions, the host-callback tables and the parameter registry, and it runs T's
// extension, reset, resume and process inside the regions. The block skeleton of
// process is here; the engine's hooks are described in AudioPluginBase.h.
#pragma once

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "plugin/AudioPluginBase.h"
#include "plugin/CriticalRegion.h"
#include "plugin/FloatingPointMode.h"
#include "plugin/HostCallbackTable.h"
#include "plugin/ParameterRegistry.h"

namespace tinelo {

template <class T>
class AudioPluginFinal : public T {
    static_assert(std::is_base_of_v<AudioPluginBase, T>, "T must derive from AudioPluginBase");

public:
    AudioPluginFinal();
    ~AudioPluginFinal() override;
    AudioPluginFinal(const AudioPluginFinal&) = delete;
    AudioPluginFinal& operator=(const AudioPluginFinal&) = delete;

    // ---- Lifetime, host context, callbacks
    void release() override { delete this; }
    void setHostContext(void* context) override { hostContext = context; }
    void* getHostContext() override { return hostContext; }
    std::int32_t getInterfaceVersion() override { return 1; }
    std::int32_t extension(const char* name, void* buffer, std::int32_t size,
                           std::int32_t flags) override;
    void setHostCallback(std::int32_t id, HostCallback fn, void* context) override;
    HostCallback getHostCallback(std::int32_t id) override;
    void* getHostCallbackContext(std::int32_t id) override;
    std::int32_t callHost(std::int32_t id, const char* key, void* data, std::int32_t size,
                          std::int32_t flags) override;

    // ---- Configuration
    void setSampleRate(float hertz) override;
    void setBlockSize(std::int32_t frames) override;
    void setTempo(double beatsPerMinute) override;
    void setPlaying(bool value) override { playing = value; }
    void setOffline(bool value) override { AudioPluginBase::setOffline(value); }
    float getSampleRate() override { return sampleRate; }
    std::int32_t getBlockSize() override { return blockSize; }
    double getTempo() override { return tempo; }
    bool isPlaying() override { return playing; }

    // ---- Activation and processing
    void reset() override;
    bool resume() override;
    bool isActive() override { return active.load(std::memory_order_acquire); }
    void suspend() override;
    void process(std::int64_t samplePosition, float** inputs, float** outputs, std::int32_t stride,
                 std::int32_t frames) override;

    // ---- State (AudioPluginFinalState.h)
    std::int32_t getState(void** data) override;
    void* allocState(std::int32_t size) override;
    void freeState(void* data) override;
    bool setState(const void* data, std::int32_t size) override;
    std::int32_t writeExtraState(void* dest) override;

    // ---- Parameters
    std::int32_t getNumParameters() override { return registry.count(); }
    const char* getParameterName(std::int32_t index) override { return registry.name(index); }
    float getParameterDefault(std::int32_t index) override { return registry.defaultValue(index); }
    float getParameter(std::int32_t index) override { return registry.value(index); }
    void setParameter(std::int32_t index, float value) override { registry.setValue(index, value); }
    void getParameterDisplay(std::int32_t index, char* text, float value) override {
        registry.text(index, text, value, CONVERT_DISPLAY);
    }
    void getParameterEditText(std::int32_t index, char* text, float value) override {
        registry.text(index, text, value, CONVERT_EDIT_TEXT);
    }
    float parseParameter(std::int32_t index, const char* text) override {
        return registry.parse(index, text);
    }
    std::int32_t findParameterByStorage(float* storage) override {
        return registry.findByStorage(storage);
    }
    const char* getParameterId(std::int32_t index) override { return registry.id(index); }
    std::int32_t findParameterById(const char* id) override { return registry.findById(id); }
    void lockParameters(bool lock) override;
    void clearChangedParameters() override { registry.clearChanged(); }
    std::int32_t getNumChangedParameters() override { return registry.changedCount(); }
    const std::int32_t* getChangedParameters() override { return registry.changedList(); }
    std::int32_t getChangedParameter(std::int32_t position) override {
        return registry.changedAt(position);
    }
    void flushParameterChanges() override { registry.flush(); }
    std::int32_t registerParameter(float* storage, const char* id, const char* name,
                                   ParameterConverter converter, float min, float max,
                                   float skew) override {
        return registry.registerParameter(storage, id, name, converter, min, max, skew);
    }
    std::int32_t bindParameterCounter(float* storage, std::int32_t* counter) override {
        return registry.bindCounter(storage, counter);
    }
    std::int32_t bindParameterMirror(float* storage, float* mirror) override {
        return registry.bindMirror(storage, mirror);
    }

    // ---- Channel configuration: the instrument supports its own layout only
    bool isChannelConfigSupported(SpeakerMask inputs, SpeakerMask outputs,
                                  std::int32_t outputBuses) override {
        return inputs == inputMask && outputs == outputMask && outputBuses == outputBusCount;
    }
    void setChannelConfig(SpeakerMask inputs, SpeakerMask outputs,
                          std::int32_t outputBuses) override;
    void getChannelConfig(SpeakerMask* inputs, SpeakerMask* outputs,
                          std::int32_t* outputBuses) override;

protected:
    static constexpr SpeakerMask kMaskUnset = ~SpeakerMask{0};

    // A block handled without the engine: outputs filled by processBypass, the queue held
    // over for the next block.
    void bypassBlock(std::int64_t position, float** inputs, float** outputs, std::int32_t stride,
                     std::int32_t frames);
    // False when the host left out an output channel pointer the engine would write.
    bool outputsPresent(float** outputs);
    void deriveChannelConfig();

    void* hostContext = nullptr;
    std::atomic<bool> active{false};
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 512;
    double tempo = 120.0;
    bool playing = false;
    SpeakerMask inputMask = kMaskUnset;
    SpeakerMask outputMask = kMaskUnset;
    std::int32_t outputBusCount = -1;

    // Created in this order, destroyed in reverse.
    CriticalRegion callbackLock;
    CriticalRegion processLock;
    CriticalRegion setStateLock;
    CriticalRegion getStateLock;
    CriticalRegion parameterLock;

    HostCallbackTable callbacks;
    ParameterRegistry registry{*this};
};

// ---------------------------------------------------------------------------
// Construction and destruction

template <class T>
AudioPluginFinal<T>::AudioPluginFinal() {
    // Descriptor caches, filled once in a fixed order; the tail waits for its first request.
    this->isSynth();
    this->getName();
    this->getNumInputs();
    this->getNumOutputs();
    this->getNumMidiInputs();
    this->getLatency();

    this->initParameters();
    deriveChannelConfig();

    // A synth has at least one MIDI input, whatever the descriptor says.
    if (this->isSynth() && this->getNumMidiInputs() == 0)
        this->midiInputsCache.store(1, std::memory_order_relaxed);
}

template <class T>
AudioPluginFinal<T>::~AudioPluginFinal() {
    if (active.load(std::memory_order_acquire)) {
        CriticalRegionHold hold(processLock);
        active.store(false, std::memory_order_release);
        flushParameterChanges();
        this->midiQueue.clear();
    }
    HostCallback fn = nullptr;
    void* context = nullptr;
    {
        CriticalRegionHold hold(callbackLock);
        const HostCallbackEntry* entry = callbacks.find(HOST_PLUGIN_DESTROYED);
        fn = entry->fn;
        context = entry->context;
    }
    if (fn)
        fn(this, context, this->getName(), nullptr, 0, 0);
}

template <class T>
void AudioPluginFinal<T>::deriveChannelConfig() {
    auto maskFor = [](std::int32_t channels) -> SpeakerMask {
        if (channels == 0)
            return SPEAKER_MASK_NONE;
        return (channels % 2 != 0) ? SPEAKER_MASK_MONO : SPEAKER_MASK_STEREO;
    };
    const std::int32_t inputs = this->getNumInputs();
    const std::int32_t outputs = this->getNumOutputs();
    if (inputMask == kMaskUnset)
        inputMask = maskFor(inputs);
    if (outputMask == kMaskUnset)
        outputMask = maskFor(outputs);
    if (outputBusCount < 0) {
        const std::int32_t perBus = std::popcount(outputMask);
        outputBusCount = (outputs == 0 || perBus == 0) ? 0 : outputs / perBus;
    }
}

// ---------------------------------------------------------------------------
// Callbacks and extensions

template <class T>
void AudioPluginFinal<T>::setHostCallback(std::int32_t id, HostCallback fn, void* context) {
    CriticalRegionHold hold(callbackLock);
    if (HostCallbackEntry* entry = callbacks.find(id)) {
        entry->fn = fn;
        entry->context = fn ? context : nullptr;
    }
}

template <class T>
HostCallback AudioPluginFinal<T>::getHostCallback(std::int32_t id) {
    CriticalRegionHold hold(callbackLock);
    const HostCallbackEntry* entry = callbacks.find(id);
    return entry ? entry->fn : nullptr;
}

template <class T>
void* AudioPluginFinal<T>::getHostCallbackContext(std::int32_t id) {
    CriticalRegionHold hold(callbackLock);
    const HostCallbackEntry* entry = callbacks.find(id);
    return entry ? entry->context : nullptr;
}

template <class T>
std::int32_t AudioPluginFinal<T>::callHost(std::int32_t id, const char* key, void* data,
                                           std::int32_t size, std::int32_t flags) {
    HostCallback fn = nullptr;
    void* context = nullptr;
    {
        CriticalRegionHold hold(callbackLock);
        const HostCallbackEntry* entry = callbacks.find(id);
        if (!entry)
            return 0;
        fn = entry->fn;
        context = entry->context;
    }
    // The callback runs with callbackLock released: it may call back into the instrument.
    return fn ? fn(this, context, key, data, size, flags) : 0;
}

template <class T>
std::int32_t AudioPluginFinal<T>::extension(const char* name, void* buffer, std::int32_t size,
                                            std::int32_t flags) {
    const bool lockState = (flags & EXT_LOCK_STATE) != 0;
    const bool lockProcess = (flags & EXT_LOCK_PROCESS) != 0;
    if (lockState)
        setStateLock.enter();
    if (lockProcess)
        processLock.enter();

    if ((flags & (EXT_READ | EXT_WRITE)) == 0 && (buffer || size != 0)) {
        std::fprintf(stderr,
                     "Warning: extension '%s' called with a non-empty buffer and no EXT_READ/WRITE "
                     "flag hints.\n",
                     name ? name : "<null>");
        buffer = nullptr;
        size = 0;
    }
    const std::int32_t answer = T::extension(name, buffer, size, flags);

    if (lockProcess)
        processLock.leave();
    if (lockState)
        setStateLock.leave();
    return answer;
}

// ---------------------------------------------------------------------------
// Configuration

template <class T>
void AudioPluginFinal<T>::setSampleRate(float hertz) {
    // Only a positive, finite rate is usable: the engine divides by it and sizes its
    // delay lines from it.
    if (!std::isfinite(hertz) || hertz <= 0.0f || hertz == sampleRate)
        return;
    if (isActive()) {
        suspend();
        sampleRate = hertz;
        resume();
    } else {
        sampleRate = hertz;
    }
}

template <class T>
void AudioPluginFinal<T>::setBlockSize(std::int32_t frames) {
    if (frames == blockSize)
        return;
    if (isActive()) {
        suspend();
        blockSize = frames;
        resume();
    } else {
        blockSize = frames;
    }
}

template <class T>
void AudioPluginFinal<T>::setTempo(double beatsPerMinute) {
    if (std::isnan(beatsPerMinute) || beatsPerMinute == tempo)
        return;
    tempo = beatsPerMinute;
}

template <class T>
void AudioPluginFinal<T>::setChannelConfig(SpeakerMask inputs, SpeakerMask outputs,
                                           std::int32_t outputBuses) {
    // Only a supported layout that differs from the current one would apply; the
    // instrument supports its current layout alone, so nothing ever changes.
    (void)inputs;
    (void)outputs;
    (void)outputBuses;
}

template <class T>
void AudioPluginFinal<T>::getChannelConfig(SpeakerMask* inputs, SpeakerMask* outputs,
                                           std::int32_t* outputBuses) {
    if (inputs)
        *inputs = inputMask;
    if (outputs)
        *outputs = outputMask;
    if (outputBuses)
        *outputBuses = outputBusCount;
}

// ---------------------------------------------------------------------------
// Activation

template <class T>
bool AudioPluginFinal<T>::resume() {
    if (isActive())
        return true;
    CriticalRegionHold hold(processLock);
    if (isActive())
        return true; // another thread resumed meanwhile
    flushParameterChanges();
    T::resume();
    active.store(true, std::memory_order_release);
    flushParameterChanges();
    T::reset();
    return true;
}

template <class T>
void AudioPluginFinal<T>::suspend() {
    if (!isActive())
        return;
    CriticalRegionHold hold(processLock);
    if (!isActive())
        return;
    active.store(false, std::memory_order_release);
    flushParameterChanges();
    this->midiQueue.clear();
}

template <class T>
void AudioPluginFinal<T>::reset() {
    CriticalRegionHold hold(processLock);
    flushParameterChanges();
    T::reset();
}

template <class T>
void AudioPluginFinal<T>::lockParameters(bool lock) {
    if (lock)
        parameterLock.enter();
    else
        parameterLock.leave();
}

// ---------------------------------------------------------------------------
// Processing

template <class T>
bool AudioPluginFinal<T>::outputsPresent(float** outputs) {
    const std::int32_t channels = this->getNumOutputs();
    if (channels <= 0)
        return true;
    if (!outputs)
        return false;
    for (std::int32_t k = 0; k < channels && k < AudioPluginBase::kMaxChannels; ++k)
        if (!outputs[k])
            return false;
    return true;
}

template <class T>
void AudioPluginFinal<T>::bypassBlock(std::int64_t position, float** inputs, float** outputs,
                                      std::int32_t stride, std::int32_t frames) {
    if (position >= 0)
        this->samplePosition = position;
    this->processBypass(inputs, outputs, stride, frames);
    this->samplePosition += frames;
    // The block's events wait for the next one, and what earlier passed-by blocks left
    // shrinks to what still matters. The queue is this thread's alone (a suspend only asks
    // it to empty), so this needs no lock, also while a load or a restart holds the engine.
    this->midiQueue.holdOver();
}

template <class T>
void AudioPluginFinal<T>::process(std::int64_t position, float** inputs, float** outputs,
                                  std::int32_t stride, std::int32_t frames) {
    // 1. Blocks the engine must not see: inactive, or a missing output channel.
    if (!isActive() || !outputsPresent(outputs)) {
        bypassBlock(position, inputs, outputs, stride, frames);
        return;
    }
    // 2. A state load in progress: never wait for it, pass the block by.
    if (!setStateLock.tryEnter()) {
        bypassBlock(position, inputs, outputs, stride, frames);
        return;
    }
    processLock.enter();
    if (!isActive()) { // suspended between the check above and the lock
        processLock.leave();
        setStateLock.leave();
        bypassBlock(position, inputs, outputs, stride, frames);
        return;
    }

    // 3. Parameters and events for this block.
    flushParameterChanges();
    this->sortMidiQueue();
    if (position >= 0)
        this->samplePosition = position;

    // 4. The engine renders, with denormals flushed.
    {
        DenormalFlushScope denormals(this->flushDenormals);
        constexpr std::int32_t kMax = AudioPluginBase::kMaxChannels;
        float* inputCopy[kMax] = {};
        float* outputCopy[kMax] = {};
        const std::int32_t inputCount = inputs ? this->getNumInputs() : 0;
        const std::int32_t outputCount = this->getNumOutputs();
        for (std::int32_t k = 0; k < inputCount && k < kMax; ++k)
            inputCopy[k] = inputs[k];
        for (std::int32_t k = 0; k < outputCount && k < kMax; ++k)
            outputCopy[k] = outputs[k];
        T::process(this->samplePosition, inputs ? inputCopy : nullptr, outputCopy, stride, frames);
    }

    // 5. Every queued event has now been applied, also those beyond the block.
    this->samplePosition += frames;
    this->midiQueue.blockApplied();
    processLock.leave();
    setStateLock.leave();
}

} // namespace tinelo

#include "plugin/AudioPluginFinalState.h"
