// A VST 3 plug-in object that is processor and edit controller in one: the
// reference counting, buses, parameter list, process set-up and component
// handler that an effect builds on. The published interface headers do not
// ship this class; it is ours.
#pragma once

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <vector>

namespace Steinberg::Vst {

namespace detail {

// IComponent and IEditController both declare setState/getState with one
// signature; these bases give each its own name so an effect can answer them
// differently.
class ComponentStateSlot : public IComponent {
public:
    // Marked final because, in a class with both state bases, one setState with this signature
    // would override both IComponent::setState and IEditController::setState at once. This way a
    // call through the IComponent interface always reaches loadComponentState.
    tresult PLUGIN_API setState(IBStream* state) final { return loadComponentState(state); }
    tresult PLUGIN_API getState(IBStream* state) final { return saveComponentState(state); }
    virtual tresult loadComponentState(IBStream* state) = 0;
    virtual tresult saveComponentState(IBStream* state) = 0;
};

// This is the controller's counterpart to ComponentStateSlot. setState and getState called through
// an IEditController pointer go to loadControllerState and saveControllerState, so an effect can
// keep its processor state and its controller state in different formats.
class ControllerStateSlot : public IEditController {
public:
    tresult PLUGIN_API setState(IBStream* state) final { return loadControllerState(state); }
    tresult PLUGIN_API getState(IBStream* state) final { return saveControllerState(state); }
    virtual tresult loadControllerState(IBStream* state) = 0;
    virtual tresult saveControllerState(IBStream* state) = 0;
};

} // namespace detail

// The object has three polymorphic bases, so pointers to its IComponent, IAudioProcessor and
// IEditController parts are different addresses. Whatever hands out an interface must convert to
// the matching base.
class SingleComponentEffect : public detail::ComponentStateSlot,
                              public IAudioProcessor,
                              public detail::ControllerStateSlot {
public:
    SingleComponentEffect();
    virtual ~SingleComponentEffect();

    // Copying is removed because a copy would take over the reference count and the host and
    // handler pointers of an object the host already holds.
    SingleComponentEffect(const SingleComponentEffect&) = delete;
    SingleComponentEffect& operator=(const SingleComponentEffect&) = delete;

    // FUnknown: the object is deleted when its count reaches zero.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    // The count starts at one (see refCount), so whoever creates the object already owns one
    // reference without calling addRef.
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override;
    tresult PLUGIN_API setIoMode(IoMode mode) override;
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index,
                                  BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index,
                                   TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult loadComponentState(IBStream* state) override;
    tresult saveComponentState(IBStream* state) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                         SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override;
    tresult loadControllerState(IBStream* state) override;
    tresult saveControllerState(IBStream* state) override;
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                             String128 string) override;
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                             ParamValue& valueNormalized) override;
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
    // The handler stored here is the one that beginEdit, performEdit and endEdit report to, and
    // getComponentHandler returns it.
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
    IPlugView* PLUGIN_API createView(FIDString name) override;

    // Edits reported to the host's component handler; kResultFalse without one.
    tresult beginEdit(ParamID id);
    tresult performEdit(ParamID id, ParamValue valueNormalized);
    tresult endEdit(ParamID id);

protected:
    // An audio bus is described by its arrangement. An event bus, as addEventInput builds it, is
    // described by its channelCount.
    struct Bus {
        String128 name;
        BusType busType;
        int32 flags;
        SpeakerArrangement arrangement; // audio buses
        int32 channelCount;
        bool active; // as the host's activateBus left it
    };

    // These are protected builders for the effect's own setup. getBusCount, getBusInfo and
    // activateBus then answer from the lists they fill.
    void addAudioInput(const char* name, SpeakerArrangement arrangement, BusType busType,
                       int32 flags);
    void addAudioOutput(const char* name, SpeakerArrangement arrangement, BusType busType,
                        int32 flags);
    void addEventInput(const char* name, int32 channelCount, BusType busType, int32 flags);
    // Removes the audio buses; event buses stay.
    void removeAudioBusses();
    // The reference is to the list itself. References or pointers to its elements can be
    // invalidated when a later add or removeAudioBusses changes the list.
    const std::vector<Bus>& audioInputBuses() const { return audioInputs; }
    const std::vector<Bus>& audioOutputBuses() const { return audioOutputs; }

    // Room for count parameters in all, so a long list is built without moving it.
    void reserveParameters(size_t count);
    // Each parameter's ParameterInfo goes into parameters, and its value is kept in
    // parameterValues. parameterIndex finds a ParamID's position in these lists.
    void addParameter(const char* title, const char* units, int32 stepCount,
                      ParamValue defaultValue, int32 flags, ParamID id, UnitID unitId);

    FUnknown* getHostContext() const { return hostContext; }
    IComponentHandler* getComponentHandler() const { return componentHandler; }

    // This is protected so a derived effect's process can read the ProcessSetup fields, such as
    // the sample rate and the largest block size. It starts value-initialised, so every field is
    // zero.
    ProcessSetup processSetup{};

private:
    static Bus makeBus(const char* name, BusType busType, int32 flags,
                       SpeakerArrangement arrangement, int32 channelCount);
    // This returns one of the four bus lists, chosen by media type and direction. It lets the
    // IComponent bus methods share one lookup.
    std::vector<Bus>* busList(MediaType type, BusDirection dir);
    int32 parameterIndex(ParamID id) const;

    // The count is atomic, so concurrent addRef and release calls do not lose counts.
    std::atomic<uint32> refCount{1};
    bool initialized = false;
    FUnknown* hostContext = nullptr;
    IComponentHandler* componentHandler = nullptr;
    // Audio inputs, audio outputs, event inputs and event outputs are kept in separate lists, so
    // each list's indices are counted within its own media type and direction.
    std::vector<Bus> audioInputs, audioOutputs, eventInputs, eventOutputs;
    std::vector<ParameterInfo> parameters;
    std::vector<ParamValue> parameterValues;
};

} // namespace Steinberg::Vst
