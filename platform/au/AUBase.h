// The base of an Audio Unit: scopes and elements, initialization, the standard
// properties, parameters, state and rendering of output buses. Units override
// the virtual operations; the Do/Dispatch operations are what the component
// dispatcher calls.
#pragma once

#include <vector>

#include "platform/au/AUScopeElement.h"
#include "platform/au/ComponentBase.h"

// The base passes itself as the element creator to its three scopes, so element objects come from
// CreateElement below.
class AUBase : public ComponentBase, public AUElementCreator {
public:
    // The counts set the initial sizes of the input and output scopes; the group count is unused.
    AUBase(ComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements,
           UInt32 numGroupElements = 0);
    ~AUBase() override;

    // Builds the scopes once the object is fully constructed rather than in the constructor.
    void PostConstructor() override { CreateElements(); }

    // ---- Unit behaviour
    virtual OSStatus Initialize() { return noErr; }
    // Called only from DoCleanup while initialized, before the output buffers are released.
    virtual void Cleanup() {}
    // The base forgets the last rendered time stamp.
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
    // Consulted only for property ids the dispatcher does not handle itself; the base refuses all
    // of them.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, UInt32& outDataSize,
                                     Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void* outData);
    // The base answers PropertyNotWritable for properties the unit reports as read-only and
    // InvalidProperty otherwise.
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void* inData, UInt32 inDataSize);
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                  AudioUnitElement element, AudioUnitParameterValue& outValue);
    // The base ignores bufferOffsetInFrames and applies the value immediately.
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                  AudioUnitElement element, AudioUnitParameterValue value,
                                  UInt32 bufferOffsetInFrames);
    // Renders into the output element that DoRender has prepared for this call only.
    virtual OSStatus RenderBus(AudioUnitRenderActionFlags& ioActionFlags,
                               const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                               UInt32 inNumberFrames) {
        return kAudioUnitErr_NoConnection;
    }
    // outInfo is already zeroed by the dispatcher, so only the fields that matter need setting.
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                      AudioUnitParameterInfo& outInfo) {
        return kAudioUnitErr_InvalidParameter;
    }
    // The class-information dictionary; the caller owns the result.
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    // Accepts a dictionary whose version is absent or 0 and applies its "data" pairs to the global
    // element.
    virtual OSStatus RestoreState(CFPropertyListRef inData);
    // A null outStrings is a query for existence, used when the dispatcher computes the property
    // size.
    virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                              CFArrayRef* outStrings) {
        return kAudioUnitErr_InvalidProperty;
    }
    virtual Float64 GetLatency() { return 0.0; }
    virtual Float64 GetTailTime() { return 0.0; }
    // While this is false, the TailTime property reports InvalidProperty.
    virtual bool SupportsTail() { return false; }
    // Overriding this to return true permits format changes while initialized.
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) {
        return !IsInitialized();
    }
    // Returns the number of configurations and, when outInfo is non-null, points it at them;
    // returning 0 hides the property.
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) { return 0; }
    // The host's MaximumFramesPerSlice; a unit may hold it to less, which the host reads back.
    virtual void SetMaxFramesPerSlice(UInt32 frames) { mMaxFramesPerSlice = frames; }
    AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) override;

    // ---- Kit services for units
    // Creates the scopes' elements once; later calls do nothing.
    void CreateElements();
    AUScope& Globals() { return mGlobal; }
    AUScope& Inputs() { return mInputs; }
    AUScope& Outputs() { return mOutputs; }
    AUScope* GetScope(AudioUnitScope scope);
    AUElement* GetElement(AudioUnitScope scope, AudioUnitElement element);
    AUIOElement* GetIOElement(AudioUnitScope scope, AudioUnitElement element);
    // Non-null once CreateElements has run, since the global scope always has one element.
    AUElement* Globals0() { return mGlobal.GetElement(0); }
    // Null for an index out of range or an element that is not an output element.
    AUOutputElement* GetOutput(UInt32 index) {
        return dynamic_cast<AUOutputElement*>(mOutputs.GetElement(index));
    }
    AUInputElement* GetInput(UInt32 index) {
        return dynamic_cast<AUInputElement*>(mInputs.GetElement(index));
    }
    bool IsInitialized() const { return mInitialized; }
    UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice; }
    const HostCallbackInfo& GetHostCallbackInfo() const { return mHostCallbackInfo; }
    // Tells the property listeners.
    void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);

    // ---- Calls from the component dispatcher
    OSStatus DoInitialize();
    void DoCleanup();
    OSStatus DoReset(AudioUnitScope scope, AudioUnitElement element);
    OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                      UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData);
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, UInt32* outDataSize,
                                     Boolean* outWritable);
    // ioDataSize: in the room at outData, out the size written.
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void* outData, UInt32* ioDataSize);
    OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void* inData, UInt32 inDataSize);
    OSStatus AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                 void* refCon);
    OSStatus RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc);

private:
    struct Listener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* refCon;
    };

    bool ValidFormat(const AudioStreamBasicDescription& format) const;

    // Read only by CreateElements; later element counts live in the scopes.
    UInt32 mInitialInputs, mInitialOutputs;
    bool mElementsCreated = false;
    bool mInitialized = false;
    // Used until the host sets a value; DoInitialize sizes the output buffers from it.
    UInt32 mMaxFramesPerSlice = 1156;
    AUScope mGlobal, mInputs, mOutputs;
    HostCallbackInfo mHostCallbackInfo{};
    // May hold duplicate entries, each of which is notified.
    std::vector<Listener> mListeners;
    // Holds -1 before the first render and after Reset.
    Float64 mLastRenderTime = -1.0;
};
