// The VST 3 plug-in object: one single-component effect that owns one
// instrument from initialize to terminate and translates everything a VST 3
// host sends into the instrument contract.
#pragma once

#include "adapters/common/InsideHostCall.h"
#include "adapters/common/OpenEditorViews.h"
#include "adapters/common/SpeakerMasks.h"
#include "adapters/vst3/VST3BlockMidi.h"
#include "platform/vst3/SingleComponentEffect.h"
#include "plugin/PluginInterface.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace tinelo::vst3 {

class VST3LatencyTimer;

using namespace Steinberg;
using namespace Steinberg::Vst;

// Parameter id layout: the instrument's parameters, then 130 MIDI-controller
// parameters per channel and MIDI input (128 control changes, channel
// pressure, pitch bend), then the bypass.
inline constexpr int32 kMidiControllersPerChannel = 130;
inline constexpr int32 kMidiChannels = 16;
inline constexpr int32 kMidiParametersPerInput = kMidiControllersPerChannel * kMidiChannels; // 2080
inline constexpr int32 kChannelPressureController = 128;
inline constexpr int32 kPitchBendController = 129;
// Host channel pointers handed on per direction.
inline constexpr int32 kMaxChannelPointers = 1024;

class VST3WrapperEffect : public SingleComponentEffect, public IMidiMapping {
public:
    // The instrument comes from this function; tests hand in their own.
    using InstrumentFactory = PluginInterface* (*)();

    explicit VST3WrapperEffect(InstrumentFactory makeInstrument = &createPlugin);
    ~VST3WrapperEffect() override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return SingleComponentEffect::addRef(); }
    uint32 PLUGIN_API release() override { return SingleComponentEffect::release(); }

    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult loadComponentState(IBStream* stream) override;
    tresult saveComponentState(IBStream* stream) override;

    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API process(ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                             String128 string) override;
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                             ParamValue& valueNormalized) override;
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
    IPlugView* PLUGIN_API createView(FIDString name) override;

    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                   CtrlNumber midiControllerNumber,
                                                   ParamID& id) override;

    PluginInterface* instrument() const { return plugin; }
    // Set when parameters or state change, on whatever thread changes them; the editor's
    // view reads and clears it on the main thread.
    std::atomic<uint8_t> guiDirty{0};

    // Reports a changed instrument latency to the host; skipped while a latency timer runs,
    // which reports instead (latencyTimerTick).
    void checkLatency();
    void latencyTimerTick();

    // The editor view createView("editor") answers. The module installs it; the component
    // alone (as its own tests build it) has none.
    using EditorViewFactory = IPlugView* (*)(VST3WrapperEffect* effect);
    static void setEditorViewFactory(EditorViewFactory factory);

    // A view made by createView. It holds a reference to the effect and is listed in
    // editorViews from its making to its end, so that terminate can close its editor.
    class EditorView {
    public:
        // Closes the editor while the instrument is still there; the view stays, empty.
        virtual void instrumentGoing() = 0;

    protected:
        ~EditorView() = default;
    };
    OpenEditorViews<EditorView> editorViews;

private:
    static int32_t onBeginEdit(PluginInterface*, void* context, const char*, void* data,
                               int32_t size, int32_t);
    static int32_t onEndEdit(PluginInterface*, void* context, const char*, void* data, int32_t size,
                             int32_t);
    static int32_t onParameterChanged(PluginInterface*, void* context, const char*, void* data,
                                      int32_t size, int32_t);
    static int32_t onStateChanged(PluginInterface*, void* context, const char*, void* data,
                                  int32_t size, int32_t);
    static int32_t onGetTimeInfo(PluginInterface*, void* context, const char*, void* data,
                                 int32_t size, int32_t);

    void buildAudioBuses(SpeakerMask inputMask, SpeakerMask outputMask, int32 outputBusCount);
    void buildParameters();
    void passHostName(FUnknown* context);
    void reportLatencyChange();
    void applyParameterChanges(IParameterChanges& changes);
    void processBlock(ProcessData& data);
    // Sizes the stand-ins for the instrument's block size, held to a sane length.
    void sizeStandIns();
    bool onProcessingThread() const {
        return processingThread.load(std::memory_order_acquire) == std::this_thread::get_id();
    }
    // A change made while processing goes back to the host with the block's output
    // parameter changes: the component handler is for the UI thread only.
    void reportFromProcess(ParamID id, ParamValue value);
    static void markSilentChannels(ProcessData& data);
    tresult readState(IBStream& stream);
    bool isMidiParameter(ParamID id) const;

    InstrumentFactory makeInstrument;
    PluginInterface* plugin = nullptr;
    int32 lastLatency = 0;
    // Marks the host threads inside their own parameter calls and state loads; asked by the
    // callback on the thread that sets the parameter.
    InsideHostCall insideHostCall;
    // The thread inside process (a default id outside it) and, while it is there, where
    // that block's output parameter changes go.
    std::atomic<std::thread::id> processingThread{};
    IParameterChanges* outputChanges = nullptr;
    ProcessContext lastProcessContext{};
    // Stand-ins for channels the host gives no buffer for, sized in setupProcessing and
    // setActive to the largest block the host announced, at most kLongestBufferFrames
    // (adapters/common/BufferFrames.h); process never resizes them.
    std::vector<float> zeroInput;
    std::vector<float> scratchOutput;
    int32 numParameters = 0;           // N, the instrument's parameters
    int32 numMidiInputs = 0;           // M
    ParamID bypassParameterId = 0;     // N + 2080 M
    std::atomic<bool> bypassed{false}; // set by host threads, read by process
    // The block's MIDI, gathered and handed on in order by process; sized at initialize.
    BlockMidi blockMidi;
    // Set while the latency timer runs on the host's run loop; the calls that change the
    // latency skip their own check then.
    bool useLatencyTimer = false;
    VST3LatencyTimer* latencyTimer = nullptr;
    float* inputPointers[kMaxChannelPointers] = {};
    float* outputPointers[kMaxChannelPointers] = {};
};

} // namespace tinelo::vst3
