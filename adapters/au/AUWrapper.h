// AUWrapper: the instrument as a music-device Audio Unit. It owns one
// instrument for its whole life, negotiates the channel configuration when the
// host initializes the unit, renders every output bus once per time slice and
// stores the instrument's state under "PluginState".
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "adapters/au/AUChannelLayouts.h"
#include "adapters/common/InsideHostCall.h"
#include "platform/au/MusicDeviceBase.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

// Private global-scope properties through which the editor's view factory finds
// the instrument and the wrapper: 8 bytes, read-only.
constexpr AudioUnitPropertyID kPropertyPluginInterface = 0x1A45FFE9;
constexpr AudioUnitPropertyID kPropertyWrapper = 0x1A45FFEA;

class AUWrapper : public MusicDeviceBase {
public:
    struct ChannelConfig {
        SpeakerMask inMask;  // main input bus, 0 for none
        SpeakerMask outMask; // each output bus
        std::int32_t numOutBuses;
    };

    static constexpr int kMaxOutputBuses = 1024;
    static constexpr int kMaxChannelInfos = 256;

    explicit AUWrapper(ComponentInstance instance);
    ~AUWrapper() override;

    ComponentResult Version() override { return 0x20000; }
    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 inDataSize) override;
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& outValue) override;
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffsetInFrames) override;
    OSStatus RenderBus(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       UInt32 inBusNumber, UInt32 inNumberFrames) override;
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              AudioUnitParameterInfo& outInfo) override;
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef inData) override;
    OSStatus GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) override {
        return kAudioUnitErr_InvalidProperty;
    }
    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override { return plugin->getLatency() + plugin->getTail() > 0; }
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override {
        return !IsInitialized();
    }
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    // Held to kLongestBufferFrames (adapters/common/BufferFrames.h): the render buffers, the
    // kit's and the wrapper's, are made this long.
    void SetMaxFramesPerSlice(UInt32 frames) override;
    AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, UInt32,
                       const MusicDeviceNoteParams&) override {
        return noErr; // notes arrive only as MIDI
    }
    OSStatus StopNote(MusicDeviceGroupID, NoteInstanceID, UInt32) override { return noErr; }
    OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                             UInt32 startFrame) override;
    OSStatus HandleSysEx(const UInt8* data, UInt32 length) override;

    // ---- For the bus elements and the editor view
    PluginInterface* getPlugin() const { return plugin; }
    std::int32_t getHostKind() const { return hostKind; }
    const std::vector<ChannelConfig>& getChannelConfigs() const { return channelConfigs; }
    bool isGuiDirty() const { return guiDirty.load(std::memory_order_acquire); }
    void clearGuiDirty() { guiDirty.store(false, std::memory_order_release); }

private:
    static std::int32_t auBeginEditCallback(PluginInterface*, void* context, const char*,
                                            void* data, std::int32_t size, std::int32_t);
    static std::int32_t auEndEditCallback(PluginInterface*, void* context, const char*, void* data,
                                          std::int32_t size, std::int32_t);
    static std::int32_t auParameterChangedCallback(PluginInterface*, void* context, const char*,
                                                   void* data, std::int32_t size, std::int32_t);
    static std::int32_t auStateChangedCallback(PluginInterface*, void* context, const char*, void*,
                                               std::int32_t, std::int32_t);
    static std::int32_t auTimeInfoCallback(PluginInterface*, void* context, const char*, void* data,
                                           std::int32_t size, std::int32_t);

    void construct();
    void detectHost();
    void buildChannelConfigs();
    void addChannelInfo(int inChannels, int outChannels);
    bool hasChannelInfo(int inChannels, int outChannels) const;
    void setUpElements();
    void checkLatency();
    void sendParameterEvent(std::uint32_t eventType, std::int32_t index);
    // Opens or closes the edit gesture of the index at the start of data (begin and end
    // edit callbacks); answers as those callbacks do.
    std::int32_t changeGesture(const void* data, std::int32_t size, bool open);
    bool gestureOpen(std::int32_t index) const;
    AUIOElement& outputElement(UInt32 index);
    Float64 outputSampleRate();

    // Set by the instrument's callbacks on whatever thread changes a parameter or loads a
    // state, read and cleared by the editor view's timer on the main thread.
    std::atomic<bool> guiDirty{false};
    PluginInterface* plugin = nullptr;
    std::int64_t samplePosition = 0;
    std::uint32_t offlineRender = 0;
    std::int32_t lastLatency = 0;
    SMPTETime renderSmpteTime{};
    // One bit per parameter inside an edit gesture: changed by the editor on the main thread,
    // read on any thread that sets a parameter (the render thread among them), so it takes no
    // lock and allocates nothing. The instrument has at most 32 parameters.
    static constexpr std::int32_t kMaxGestures = 32;
    std::atomic<std::uint32_t> openGestures{0};
    // Marks the host threads inside their own parameter calls and state loads: their changes
    // go to the view only.
    InsideHostCall insideHostCall;
    std::vector<std::vector<float>> renderBuffers;
    bool busRendered[kMaxOutputBuses] = {};
    AUChannelInfo channelInfos[kMaxChannelInfos] = {};
    std::int32_t channelInfoCount = 0;
    std::vector<ChannelConfig> channelConfigs;
    AUChannelMap outputChannelMap{0, 1, 2, 3, 4, 5, 6, 7};
    std::int32_t hostKind = kAUHostOther;
};

} // namespace tinelo
