// Processor and edit controller in one object (see the header).
#include "platform/vst3/SingleComponentEffect.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cstdio>
#include <cstring>

namespace Steinberg::Vst {

SingleComponentEffect::SingleComponentEffect() = default;

// Drops the references taken by initialize and setComponentHandler; terminate nulls both pointers
// after releasing them, so nothing is released twice.
SingleComponentEffect::~SingleComponentEffect() {
    if (componentHandler)
        componentHandler->release();
    if (hostContext)
        hostContext->release();
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
    if (!obj)
        return kInvalidArgument;
    void* found = nullptr;
    // Converting through IComponent picks one path to FUnknown and IPluginBase, which
    // IEditController also inherits, so the same pointer answers all three iids.
    IComponent* component = this;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual(iid, IComponent::iid))
        found = component;
    else if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid))
        found = static_cast<IAudioProcessor*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IEditController::iid))
        found = static_cast<IEditController*>(this);
    if (!found) {
        *obj = nullptr;
        return kNoInterface;
    }
    // A reference is added only on success; a failed query leaves obj null and the count
    // unchanged.
    addRef();
    *obj = found;
    return kResultOk;
}

uint32 PLUGIN_API SingleComponentEffect::addRef() {
    return ++refCount;
}

uint32 PLUGIN_API SingleComponentEffect::release() {
    uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
    // A second initialize without terminate in between is refused; the context gets its own
    // reference, held until terminate or destruction.
    if (initialized)
        return kResultFalse;
    initialized = true;
    hostContext = context;
    if (hostContext)
        hostContext->addRef();
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::terminate() {
    // Clears buses and parameters too, so a later initialize starts with none until the subclass
    // adds them again.
    audioInputs.clear();
    audioOutputs.clear();
    eventInputs.clear();
    eventOutputs.clear();
    parameters.clear();
    parameterValues.clear();
    if (componentHandler) {
        componentHandler->release();
        componentHandler = nullptr;
    }
    if (hostContext) {
        hostContext->release();
        hostContext = nullptr;
    }
    initialized = false;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) {
    return kNotImplemented;
}

std::vector<SingleComponentEffect::Bus>* SingleComponentEffect::busList(MediaType type,
                                                                        BusDirection dir) {
    // Any direction other than kInput selects the output list; a media type other than audio or
    // event gives null, which each caller turns into 0 or kInvalidArgument.
    if (type == kAudio)
        return dir == kInput ? &audioInputs : &audioOutputs;
    if (type == kEvent)
        return dir == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    std::vector<Bus>* list = busList(type, dir);
    return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                                     BusInfo& info) {
    std::vector<Bus>* list = busList(type, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    const Bus& bus = (*list)[index];
    info.mediaType = type;
    info.direction = dir;
    info.channelCount = bus.channelCount;
    // Copies the whole String128, terminator included, from the name makeBus wrote.
    std::memcpy(info.name, bus.name, sizeof(String128));
    info.busType = bus.busType;
    info.flags = static_cast<uint32>(bus.flags);
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index,
                                                      TBool state) {
    std::vector<Bus>* list = busList(type, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    (*list)[index].active = state != 0;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool) {
    return kResultOk;
}

tresult SingleComponentEffect::loadComponentState(IBStream*) {
    return kNotImplemented;
}

tresult SingleComponentEffect::saveComponentState(IBStream*) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement*, int32,
                                                             SpeakerArrangement*, int32) {
    // Refuses every arrangement the host proposes, so each bus keeps the arrangement it was added
    // with.
    return kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index,
                                                            SpeakerArrangement& arr) {
    // Only audio buses are looked up; event buses hold arrangement 0 from addEventInput.
    std::vector<Bus>* list = busList(kAudio, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    arr = (*list)[index].arrangement;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    // Only 32-bit float processing is accepted; kSample64 answers kResultFalse.
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples() {
    return 0;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // setup is stored only if its sample size passes canProcessSampleSize; a 64-bit request
    // returns kResultFalse and leaves the previous processSetup in place.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultOk)
        return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::process(ProcessData&) {
    return kNotImplemented;
}

uint32 PLUGIN_API SingleComponentEffect::getTailSamples() {
    return kNoTail;
}

tresult PLUGIN_API SingleComponentEffect::setComponentState(IBStream*) {
    return kNotImplemented;
}

tresult SingleComponentEffect::loadControllerState(IBStream*) {
    return kNotImplemented;
}

tresult SingleComponentEffect::saveControllerState(IBStream*) {
    return kNotImplemented;
}

int32 PLUGIN_API SingleComponentEffect::getParameterCount() {
    return static_cast<int32>(parameters.size());
}

tresult PLUGIN_API SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= static_cast<int32>(parameters.size()))
        return kResultFalse;
    info = parameters[paramIndex];
    return kResultOk;
}

int32 SingleComponentEffect::parameterIndex(ParamID id) const {
    // Linear search by ID; the index found also addresses parameterValues, which addParameter
    // keeps in step. With duplicate IDs the first one wins, and -1 means unknown.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == id)
            return static_cast<int32>(i);
    return -1;
}

tresult PLUGIN_API SingleComponentEffect::getParamStringByValue(ParamID id,
                                                                ParamValue valueNormalized,
                                                                String128 string) {
    if (parameterIndex(id) < 0)
        return kResultFalse;
    char text[32];
    // Prints the normalized value with two decimals, so 0.756 becomes "0.76"; snprintf truncates
    // rather than overruns the 32-byte buffer.
    std::snprintf(text, sizeof text, "%.2f", valueNormalized);
    UString(string, 128).fromAscii(text);
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::getParamValueByString(ParamID id, TChar* string,
                                                                ParamValue& valueNormalized) {
    if (parameterIndex(id) < 0 || !string)
        return kResultFalse;
    double value = 0.0;
    // Text that does not scan as a number returns kResultFalse and leaves valueNormalized
    // untouched; otherwise the parsed number is stored unchanged, so "0.5" gives 0.5.
    if (!UString(string, 128).scanFloat(value))
        return kResultFalse;
    valueNormalized = value;
    return kResultOk;
}

ParamValue PLUGIN_API SingleComponentEffect::normalizedParamToPlain(ParamID,
                                                                    ParamValue valueNormalized) {
    // Plain and normalized values are the same number here, so 0.25 maps to 0.25 in both
    // directions.
    return valueNormalized;
}

ParamValue PLUGIN_API SingleComponentEffect::plainParamToNormalized(ParamID,
                                                                    ParamValue plainValue) {
    return plainValue;
}

ParamValue PLUGIN_API SingleComponentEffect::getParamNormalized(ParamID id) {
    int32 index = parameterIndex(id);
    // An unknown ID reads as 0.0 rather than failing.
    return index < 0 ? 0.0 : parameterValues[index];
}

tresult PLUGIN_API SingleComponentEffect::setParamNormalized(ParamID id, ParamValue value) {
    int32 index = parameterIndex(id);
    if (index < 0)
        return kResultFalse;
    // Stores the value only; the host is not told, since performEdit is not called here.
    parameterValues[index] = value;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setComponentHandler(IComponentHandler* handler) {
    // Passing the current handler again returns early so its count is untouched; otherwise the new
    // one is referenced before the old is released, and null simply clears it.
    if (handler == componentHandler)
        return kResultTrue;
    if (handler)
        handler->addRef();
    if (componentHandler)
        componentHandler->release();
    componentHandler = handler;
    return kResultTrue;
}

IPlugView* PLUGIN_API SingleComponentEffect::createView(FIDString) {
    // No editor view is offered for any view type.
    return nullptr;
}

tresult SingleComponentEffect::beginEdit(ParamID id) {
    // Edits reach the host through the handler given to setComponentHandler; without one, all
    // three calls answer kResultFalse. Hosts expect beginEdit, performEdit and endEdit in that
    // order around each gesture.
    return componentHandler ? componentHandler->beginEdit(id) : kResultFalse;
}

tresult SingleComponentEffect::performEdit(ParamID id, ParamValue valueNormalized) {
    return componentHandler ? componentHandler->performEdit(id, valueNormalized) : kResultFalse;
}

tresult SingleComponentEffect::endEdit(ParamID id) {
    return componentHandler ? componentHandler->endEdit(id) : kResultFalse;
}

SingleComponentEffect::Bus SingleComponentEffect::makeBus(const char* name, BusType busType,
                                                          int32 flags,
                                                          SpeakerArrangement arrangement,
                                                          int32 channelCount) {
    Bus bus{};
    // A null name becomes empty; fromAscii writes into the 128-unit bus name.
    UString(bus.name, 128).fromAscii(name ? name : "");
    bus.busType = busType;
    bus.flags = flags;
    bus.arrangement = arrangement;
    bus.channelCount = channelCount;
    // kDefaultActive is advice to the host; a bus is active only once the host activates it.
    bus.active = false;
    return bus;
}

void SingleComponentEffect::addAudioInput(const char* name, SpeakerArrangement arrangement,
                                          BusType busType, int32 flags) {
    // The channel count comes from the arrangement's speaker bits, so a stereo arrangement gives
    // 2.
    audioInputs.push_back(
        makeBus(name, busType, flags, arrangement, SpeakerArr::getChannelCount(arrangement)));
}

void SingleComponentEffect::addAudioOutput(const char* name, SpeakerArrangement arrangement,
                                           BusType busType, int32 flags) {
    audioOutputs.push_back(
        makeBus(name, busType, flags, arrangement, SpeakerArr::getChannelCount(arrangement)));
}

void SingleComponentEffect::addEventInput(const char* name, int32 channelCount, BusType busType,
                                          int32 flags) {
    // Event buses take their channel count directly, for example 16 for MIDI, and store
    // arrangement 0.
    eventInputs.push_back(makeBus(name, busType, flags, 0, channelCount));
}

void SingleComponentEffect::removeAudioBusses() {
    // Only audio buses are cleared; event buses stay.
    audioInputs.clear();
    audioOutputs.clear();
}

void SingleComponentEffect::reserveParameters(size_t count) {
    // Reserves both lists together, since they grow in step.
    parameters.reserve(count);
    parameterValues.reserve(count);
}

void SingleComponentEffect::addParameter(const char* title, const char* units, int32 stepCount,
                                         ParamValue defaultValue, int32 flags, ParamID id,
                                         UnitID unitId) {
    ParameterInfo info{};
    info.id = id;
    UString(info.title, 128).fromAscii(title ? title : "");
    // The title also serves as the short title.
    UString(info.shortTitle, 128).fromAscii(title ? title : "");
    UString(info.units, 128).fromAscii(units ? units : "");
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultValue;
    info.unitId = unitId;
    info.flags = flags;
    // Both pushes happen together, so index i of parameters and of parameterValues always refer to
    // the same parameter, with the default as its starting value.
    parameters.push_back(info);
    parameterValues.push_back(defaultValue);
}

} // namespace Steinberg::Vst
