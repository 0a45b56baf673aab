// PluginInterface: the instrument contract that every host adapter and editor calls.
//
// The virtual operations stand in a fixed order; adapters built against one order
// must keep working, so new operations only ever go at the end of a class.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tinelo {

class PluginInterface;

// Channel-layout mask: one bit per channel with the VST 3 speaker bits
// (0 no channels, 4 mono, 3 stereo).
using SpeakerMask = std::uint32_t;

inline constexpr SpeakerMask SPEAKER_MASK_NONE = 0;
inline constexpr SpeakerMask SPEAKER_MASK_MONO = 4;
inline constexpr SpeakerMask SPEAKER_MASK_STEREO = 3;

// Flag bits shared by callHost and extension.
enum : std::int32_t {
    EXT_READ = 1,         // the buffer carries input for the callee
    EXT_WRITE = 2,        // the callee writes its answer into the buffer
    EXT_NOTIFY = 4,       // set on the notifications 1, 2, 5 and 6; no callee tests it
    EXT_LOCK_PROCESS = 8, // extension only: run inside processLock
    EXT_LOCK_STATE = 16,  // extension only: run inside setStateLock
};

// Host callback ids.
enum : std::int32_t {
    HOST_PARAMETER_CHANGED = 1, // data ParameterChange, size 8, flags 5
    HOST_STATE_CHANGED = 2,     // no data, flags 4
    HOST_PLUGIN_DESTROYED = 4,  // key = instrument name; raised directly by the destructor
    HOST_BEGIN_EDIT = 5,        // data {int32 index}, size 4, flags 5
    HOST_END_EDIT = 6,          // data {int32 index}, size 4, flags 5
    HOST_GET_TIME_INFO = 8,     // data TimeInfo, size 112, flags EXT_WRITE
};

// A function an adapter registers by id; answers 1 when it handled the call.
using HostCallback = std::int32_t (*)(PluginInterface* plugin, void* context, const char* key,
                                      void* data, std::int32_t size, std::int32_t flags);

// Payload of HOST_PARAMETER_CHANGED.
struct ParameterChange {
    std::int32_t index;
    float value;
};
static_assert(sizeof(ParameterChange) == 8);

// The host's transport state, laid out byte for byte like the VST 3 ProcessContext
// so that adapters can copy that record into it unchanged.
struct TimeInfoChord {
    std::uint8_t keyNote;
    std::uint8_t rootNote;
    std::int16_t chordMask;
};

struct TimeInfoFrameRate {
    std::uint32_t framesPerSecond;
    std::uint32_t flags; // TIME_FRAME_RATE_*
};

struct TimeInfo {
    std::uint32_t state; // TIME_INFO_* bits
    std::uint32_t reserved0;
    double sampleRate;
    std::int64_t projectTimeSamples;
    std::int64_t systemTime;
    std::int64_t continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    TimeInfoChord chord;
    std::int32_t smpteOffsetSubframes;
    TimeInfoFrameRate frameRate;
    std::int32_t samplesToNextClock;
    std::uint32_t reserved1;
};

static_assert(sizeof(TimeInfo) == 112);
static_assert(offsetof(TimeInfo, state) == 0);
static_assert(offsetof(TimeInfo, sampleRate) == 8);
static_assert(offsetof(TimeInfo, projectTimeSamples) == 16);
static_assert(offsetof(TimeInfo, systemTime) == 24);
static_assert(offsetof(TimeInfo, continousTimeSamples) == 32);
static_assert(offsetof(TimeInfo, projectTimeMusic) == 40);
static_assert(offsetof(TimeInfo, barPositionMusic) == 48);
static_assert(offsetof(TimeInfo, cycleStartMusic) == 56);
static_assert(offsetof(TimeInfo, cycleEndMusic) == 64);
static_assert(offsetof(TimeInfo, tempo) == 72);
static_assert(offsetof(TimeInfo, timeSigNumerator) == 80);
static_assert(offsetof(TimeInfo, timeSigDenominator) == 84);
static_assert(offsetof(TimeInfo, chord) == 88);
static_assert(offsetof(TimeInfo, smpteOffsetSubframes) == 92);
static_assert(offsetof(TimeInfo, frameRate) == 96);
static_assert(offsetof(TimeInfo, samplesToNextClock) == 104);

// TimeInfo::state bits (those of the VST 3 process context).
enum : std::uint32_t {
    TIME_INFO_PLAYING = 2,
    TIME_INFO_CYCLE_ACTIVE = 4,
    TIME_INFO_RECORDING = 8,
    TIME_INFO_SYSTEM_TIME_VALID = 0x100,
    TIME_INFO_PROJECT_TIME_MUSIC_VALID = 0x200,
    TIME_INFO_TEMPO_VALID = 0x400,
    TIME_INFO_BAR_POSITION_VALID = 0x800,
    TIME_INFO_CYCLE_VALID = 0x1000,
    TIME_INFO_TIME_SIG_VALID = 0x2000,
    TIME_INFO_SMPTE_VALID = 0x4000,
    TIME_INFO_CLOCK_VALID = 0x8000,
    TIME_INFO_CONT_TIME_VALID = 0x20000,
    TIME_INFO_CHORD_VALID = 0x40000,
};

// TimeInfo::frameRate.flags bits.
enum : std::uint32_t {
    TIME_FRAME_RATE_PULL_DOWN = 1,
    TIME_FRAME_RATE_DROP = 2,
};

// One queued MIDI event. Adapters clear all 24 bytes, then set offset, port and bytes.
struct MidiEvent {
    std::int32_t frameOffset; // frame within the block; 0 is the first frame
    std::uint32_t port;       // MIDI input (event bus); 0 when the host has one
    std::uint8_t bytes[4];    // status, data1, data2, 0
    std::uint8_t reserved[12];
};
static_assert(sizeof(MidiEvent) == 24);
static_assert(offsetof(MidiEvent, port) == 4);
static_assert(offsetof(MidiEvent, bytes) == 8);

// A member operation the instrument offers by name (entry plus object adjustment).
// The instrument offers none: getMethod answers nullptr, every byte zero.
using PluginMethod = void (PluginInterface::*)();

// The contract. Created only by createPlugin; ended only with release().
class PluginInterface {
protected:
    // Protected so that nobody deletes the interface pointer: release() is the way out.
    virtual ~PluginInterface() = default;

public:
    virtual void release() = 0;
    virtual void setHostContext(void* context) = 0;
    virtual void* getHostContext() = 0;
    virtual std::int32_t getInterfaceVersion() = 0;
    virtual std::int32_t extension(const char* name, void* buffer, std::int32_t size,
                                   std::int32_t flags) = 0;
    virtual void setHostCallback(std::int32_t id, HostCallback fn, void* context) = 0;
    virtual HostCallback getHostCallback(std::int32_t id) = 0;
    virtual void* getHostCallbackContext(std::int32_t id) = 0;
    virtual std::int32_t callHost(std::int32_t id, const char* key, void* data, std::int32_t size,
                                  std::int32_t flags) = 0;
    virtual bool isSynth() = 0;
    virtual bool wantsMidi() = 0;
    virtual std::int32_t getNumMidiInputs() = 0;
    virtual const char* getName() = 0;
    virtual std::int32_t getNumInputs() = 0;
    virtual std::int32_t getNumOutputs() = 0;
    virtual std::int32_t getNumSideChainInputs() = 0;
    virtual SpeakerMask getSideChainSpeakerMask() = 0;
    virtual void setSideChainConnected(bool connected) = 0;
    virtual void setSampleRate(float hertz) = 0;
    virtual void setBlockSize(std::int32_t frames) = 0;
    virtual void setTempo(double beatsPerMinute) = 0;
    virtual void setPlaying(bool playing) = 0;
    virtual void setOffline(bool offline) = 0;
    virtual float getSampleRate() = 0;
    virtual std::int32_t getBlockSize() = 0;
    virtual double getTempo() = 0;
    virtual bool isPlaying() = 0;
    virtual void reset() = 0;
    virtual bool resume() = 0;
    virtual bool isActive() = 0;
    virtual void suspend() = 0;
    virtual void queueMidi(const MidiEvent* events, std::int32_t count) = 0;
    virtual void handleSysEx(std::int32_t frameOffset, const std::uint8_t* data,
                             std::int32_t size) = 0;
    virtual void process(std::int64_t samplePosition, float** inputs, float** outputs,
                         std::int32_t stride, std::int32_t frames) = 0;
    virtual std::int32_t getState(void** data) = 0;
    virtual void* allocState(std::int32_t size) = 0;
    virtual void freeState(void* data) = 0;
    virtual bool setState(const void* data, std::int32_t size) = 0;
    virtual std::int32_t getLatency() = 0;
    virtual std::int32_t getTail() = 0;
    virtual std::int32_t getNumParameters() = 0;
    virtual const char* getParameterName(std::int32_t index) = 0;
    virtual float getParameterDefault(std::int32_t index) = 0;
    virtual float getParameter(std::int32_t index) = 0;
    virtual void setParameter(std::int32_t index, float value) = 0;
    virtual float getParameterExtra() = 0;
    virtual void getParameterDisplay(std::int32_t index, char* text, float value) = 0;
    virtual void getParameterEditText(std::int32_t index, char* text, float value) = 0;
    virtual float parseParameter(std::int32_t index, const char* text) = 0;
    virtual bool isChannelConfigSupported(SpeakerMask inputs, SpeakerMask outputs,
                                          std::int32_t outputBuses) = 0;
    virtual void setChannelConfig(SpeakerMask inputs, SpeakerMask outputs,
                                  std::int32_t outputBuses) = 0;
    virtual void getChannelConfig(SpeakerMask* inputs, SpeakerMask* outputs,
                                  std::int32_t* outputBuses) = 0;
    virtual const char* getDescriptor(const char* key) = 0;
    virtual bool hasMethods() = 0;
    virtual PluginMethod getMethod(const char* name, const char* signature) = 0;
};

// The extended contract: parameter lookup by id or storage, the parameter lock
// and the list of parameters changed since the editor last looked.
class PluginInterfaceExt : public PluginInterface {
public:
    virtual std::int32_t findParameterByStorage(float* storage) = 0;
    virtual const char* getParameterId(std::int32_t index) = 0;
    virtual std::int32_t findParameterById(const char* id) = 0;
    virtual void lockParameters(bool lock) = 0;
    virtual void clearChangedParameters() = 0;
    virtual std::int32_t getNumChangedParameters() = 0;
    // Setters on other threads write the list while a reader looks at it: a reader on
    // another thread than the setters takes each entry with getChangedParameter.
    virtual const std::int32_t* getChangedParameters() = 0;
    // Entry `position` (0 .. getNumChangedParameters() - 1) of the changed list, read
    // atomically; -1 outside that range.
    virtual std::int32_t getChangedParameter(std::int32_t position) = 0;
};

// The instrument factory: a new, inactive instrument. The caller owns it and ends it
// with release(). Throws (after freeing everything) when construction fails.
PluginInterface* createPlugin();

// release() for a pointer that may be null (release on no object does nothing).
inline void releasePlugin(PluginInterface* plugin) {
    if (plugin)
        plugin->release();
}

} // namespace tinelo
