// AudioPluginBase: the reusable half of an instrument.
//
// It answers the descriptor-backed questions, owns the MIDI queue, bypasses audio,
// and declares the internal operations that the instrument's own classes use.
// AudioPluginFinal<T> completes it with storage, locks and the parameter registry.
//
// Writing an engine (class T : AudioPluginBase, completed as AudioPluginFinal<T>):
//   The block skeleton lives in AudioPluginFinal::process: bypass decision, state and
//   process locks, parameter flush, stable sort of the MIDI queue by signed offset,
//   sample position, flush-to-zero/denormals-are-zero around the block, pointer copies,
//   emptying the queue. In between it calls T::process, which for an engine is
//       renderSegments(outputs, stride, frames);
//   renderSegments splits the block at the queued events' offsets (each limited to
//   the block) and calls the two engine hooks:
//     renderVoices(outputs, stride, frames)  one segment of frames > 0 into output
//                                            channels 0..n-1 at the given pointers,
//                                            overwriting them;
//     handleMidiEvent(event)                 one queued event at its offset.
//   The other operations an engine overrides: extension, reset (silence), resume
//   (rate-dependent constants; read getSampleRate()), initParameters (register
//   parameters), getDescriptorBlock. AudioPluginFinal runs extension, reset, resume
//   and process inside the proper critical regions; engines take no locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin/MidiQueue.h"
#include "plugin/ParameterTypes.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

// Second base of AudioPluginBase: no virtual operations and no data of its own.
class PluginUtility {};

class AudioPluginBase : public PluginInterfaceExt, public PluginUtility {
public:
    static constexpr std::int32_t kMidiQueueSize = MidiQueue::kCapacity;
    static constexpr std::int32_t kMaxChannels = 32;

    AudioPluginBase();
    ~AudioPluginBase() override = default;

    // ---- Contract operations answered here (or defaults that AudioPluginFinal replaces)
    std::int32_t extension(const char* name, void* buffer, std::int32_t size,
                           std::int32_t flags) override;
    bool isSynth() override;
    bool wantsMidi() override;
    std::int32_t getNumMidiInputs() override;
    const char* getName() override;
    std::int32_t getNumInputs() override;
    std::int32_t getNumOutputs() override;
    std::int32_t getNumSideChainInputs() override;
    SpeakerMask getSideChainSpeakerMask() override;
    void setSideChainConnected(bool connected) override;
    void setSampleRate(float hertz) override;
    void setBlockSize(std::int32_t frames) override;
    void setTempo(double beatsPerMinute) override;
    void setPlaying(bool playing) override;
    void setOffline(bool offline) override;
    void reset() override;
    bool resume() override;
    void suspend() override;
    void queueMidi(const MidiEvent* events, std::int32_t count) override;
    void handleSysEx(std::int32_t frameOffset, const std::uint8_t* data,
                     std::int32_t size) override;
    void process(std::int64_t samplePosition, float** inputs, float** outputs, std::int32_t stride,
                 std::int32_t frames) override;
    std::int32_t getState(void** data) override;
    bool setState(const void* data, std::int32_t size) override;
    std::int32_t getLatency() override;
    std::int32_t getTail() override;
    float getParameterExtra() override;
    bool isChannelConfigSupported(SpeakerMask inputs, SpeakerMask outputs,
                                  std::int32_t outputBuses) override;
    void setChannelConfig(SpeakerMask inputs, SpeakerMask outputs,
                          std::int32_t outputBuses) override;
    const char* getDescriptor(const char* key) override;
    bool hasMethods() override;
    PluginMethod getMethod(const char* name, const char* signature) override;

    // ---- Internal operations, in their fixed order (never called by adapters or editors)
    virtual void initParameters();
    virtual std::int64_t getSamplePosition();
    virtual bool isSideChainConnected();
    virtual void flushParameterChanges();
    virtual std::int32_t writeExtraState(void* dest);
    virtual std::int32_t writeChunk(void* dest, const char* name, const void* data,
                                    std::int32_t size);
    virtual std::int32_t writeState(void* dest, std::int32_t offset);
    virtual std::int32_t readState(const void* src, std::int32_t size);
    virtual std::int32_t serializeState(void* dest);
    virtual std::int32_t deserializeState(const void* src, std::int32_t size);
    virtual void processBypass(float** inputs, float** outputs, std::int32_t stride,
                               std::int32_t frames);
    virtual std::int32_t registerParameter(float* storage, const char* id, const char* name,
                                           ParameterConverter converter, float min, float max,
                                           float skew) = 0;
    virtual std::int32_t bindParameterCounter(float* storage, std::int32_t* counter) = 0;
    virtual std::int32_t bindParameterMirror(float* storage, float* mirror) = 0;
    virtual std::int32_t bindParameterSelf(float* storage);
    virtual std::int32_t unbindParameterMirror(float* storage);
    virtual const char* getDescriptorBlock(std::int32_t index);
    virtual bool getTimeInfo(TimeInfo* out);

    // ---- Engine hooks, called by renderSegments (see the header comment)
    virtual void renderVoices(float** outputs, std::int32_t stride, std::int32_t frames);
    virtual void handleMidiEvent(const MidiEvent& event);

protected:
    // Renders a block in segments split at the (sorted) queued events' offsets.
    void renderSegments(float** outputs, std::int32_t stride, std::int32_t frames);
    // Stable sort of the queue by signed frame offset.
    void sortMidiQueue() { midiQueue.sortByOffset(); }
    bool isOffline() const { return offline; }

    std::atomic<const char*> nameCache;
    bool offline;
    bool sideChainConnected;
    // Descriptor answers, -1 until first looked up; hosts ask from any thread.
    std::atomic<std::int32_t> synthCache;
    std::atomic<std::int32_t> midiInputsCache;
    std::atomic<std::int32_t> inputsCache;
    std::atomic<std::int32_t> outputsCache;
    std::atomic<std::int32_t> latencyCache;
    std::atomic<std::int32_t> tailCache;
    std::int64_t samplePosition;
    // Filled by queueMidi and emptied by process without a lock: hosts deliver a
    // block's events before its process call, never during it.
    MidiQueue midiQueue;
    bool flushDenormals;

private:
    // The cached integer answer of key, looked up once.
    std::int32_t cachedInteger(std::atomic<std::int32_t>& cache, const char* key,
                               std::int32_t fallback);
};

} // namespace tinelo
