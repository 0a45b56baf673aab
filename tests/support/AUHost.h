// An Audio Unit host of our own: it opens the component through its entry and
// makes every call the way a host goes through the Component Manager.
#pragma once

#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "adapters/au/AUWrapper.h"
#include "platform/au/AudioUnitServices.h"

namespace tinelo {

// The plugin's component entry; every call goes straight to it with the layout the Component
// Manager would build.
extern "C" ComponentResult QuarvexTinelEntry(ComponentParameters* params, void* storage);

// Packs four characters with the first in the highest byte, so "aumu" puts 'a' in bits 24 to 31.
constexpr UInt32 fourCC(const char (&c)[5]) {
    return (UInt32(UInt8(c[0])) << 24) | (UInt32(UInt8(c[1])) << 16) | (UInt32(UInt8(c[2])) << 8) |
           UInt8(c[3]);
}

class AUHost {
public:
    // The event listener is given this and is removed only in the destructor, so the object must
    // keep one address for its whole life.
    explicit AUHost(const char* processName = "Tinelo Test Host") {
        SetCurrentProcessName(processName);
        record.description = {fourCC("aumu"), fourCC("QvT7"), fourCC("QRVX"), 0, 0};
        AUEventListenerAdd(recordEvent, this);
    }
    ~AUHost() {
        // An instance whose storage is still set is closed before its listener goes away.
        if (record.storage)
            close();
        AUEventListenerRemove(recordEvent, this);
        SetCurrentProcessName(nullptr);
    }

    template <typename... Args>
    ComponentResult call(SInt16 selector, Args... args) {
        // Slot 0 always carries the instance record and the arguments follow in order; paramSize
        // counts only the arguments, so call(sel, a, b) gives 2 * sizeof(intptr_t).
        ComponentParameters p{};
        p.what = selector;
        p.params[0] = reinterpret_cast<intptr_t>(&record);
        int slot = 1;
        ((p.params[slot++] = toSlot(args)), ...);
        p.paramSize = static_cast<UInt8>(sizeof(intptr_t) * (slot - 1));
        return QuarvexTinelEntry(&p, record.storage);
    }

    ComponentResult open() { return call(kComponentOpenSelect); }
    ComponentResult close() { return call(kComponentCloseSelect); }
    ComponentResult initialize() { return call(kAudioUnitInitializeSelect); }
    ComponentResult uninitialize() { return call(kAudioUnitUninitializeSelect); }
    ComponentResult reset() { return call(kAudioUnitResetSelect, kAudioUnitScope_Global, 0u); }

    ComponentResult getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, void* data, UInt32& size) {
        // The size goes by pointer, so the unit can report how many bytes it wrote.
        return call(kAudioUnitGetPropertySelect, id, scope, element, data, &size);
    }
    template <typename T>
    ComponentResult get(AudioUnitPropertyID id, T& value,
                        AudioUnitScope scope = kAudioUnitScope_Global,
                        AudioUnitElement element = 0) {
        // The size starts at the full size of T and may come back smaller.
        UInt32 size = sizeof(T);
        return getProperty(id, scope, element, &value, size);
    }
    ComponentResult setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, const void* data, UInt32 size) {
        return call(kAudioUnitSetPropertySelect, id, scope, element, data, size);
    }
    template <typename T>
    ComponentResult set(AudioUnitPropertyID id, const T& value,
                        AudioUnitScope scope = kAudioUnitScope_Global,
                        AudioUnitElement element = 0) {
        return setProperty(id, scope, element, &value, sizeof(T));
    }

    ComponentResult setOutputChannels(UInt32 bus, UInt32 channels, Float64 rate = 44100.0) {
        const auto format = CAStreamBasicDescription::Canonical(rate, channels);
        return set<AudioStreamBasicDescription>(kAudioUnitProperty_StreamFormat, format,
                                                kAudioUnitScope_Output, bus);
    }
    ComponentResult setParameter(AudioUnitParameterID id, float value) {
        // The value is a float, so toSlot passes it through ComponentParameterFromFloat instead of
        // truncating it to an integer.
        return call(kAudioUnitSetParameterSelect, id, kAudioUnitScope_Global, 0u, value, 0u);
    }
    ComponentResult midi(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) {
        return call(kMusicDeviceMIDIEventSelect, status, data1, data2, offset);
    }

    // A buffer list over channel buffers of `frames` samples each (made and zeroed here).
    struct BufferList {
        // Raw bytes sized by AudioBufferListSize, because an AudioBufferList ends in an array
        // whose length depends on the buffer count.
        std::vector<unsigned char> memory;
        AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(memory.data()); }
    };
    // Each channel is resized and zeroed, and the list points into their data, so the channels
    // must not be resized while the list is in use.
    static BufferList bufferList(std::vector<std::vector<float>>& channels, UInt32 frames) {
        BufferList made{
            std::vector<unsigned char>(AudioBufferListSize(static_cast<UInt32>(channels.size())))};
        AudioBufferList& list = made.list();
        list.mNumberBuffers = static_cast<UInt32>(channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            channels[i].assign(frames, 0.0f);
            // Each buffer is mono; 256 frames make 1024 bytes.
            list.mBuffers[i] = {1, frames * static_cast<UInt32>(sizeof(float)), channels[i].data()};
        }
        return made;
    }

    // Pulls one bus into a prepared buffer list.
    ComponentResult render(UInt32 bus, UInt32 frames, Float64 sampleTime, AudioBufferList& list,
                           AudioUnitRenderActionFlags* flags = nullptr, UInt32 smpteType = 0) {
        AudioTimeStamp time{};
        time.mSampleTime = sampleTime;
        time.mSMPTETime.mType = smpteType;
        // Only the sample time is marked valid, even when an SMPTE type is passed.
        time.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags none = 0;
        // The render call needs a flags pointer, so a local zero stands in when the caller passes
        // none.
        return call(kAudioUnitRenderSelect, flags ? flags : &none, &time, bus, frames, &list);
    }
    // Pulls one bus into the given channel buffers.
    ComponentResult render(UInt32 bus, UInt32 frames, Float64 sampleTime,
                           std::vector<std::vector<float>>& channels,
                           AudioUnitRenderActionFlags* flags = nullptr, UInt32 smpteType = 0) {
        // The list's memory lives only until this call returns, while the samples stay in the
        // caller's channels.
        BufferList buffers = bufferList(channels, frames);
        return render(bus, frames, sampleTime, buffers.list(), flags, smpteType);
    }

    AUWrapper* wrapper() const { return static_cast<AUWrapper*>(record.storage); }
    PluginInterface* plugin() const { return wrapper()->getPlugin(); }

    ComponentInstanceRecord record{};
    // Recorded on whatever thread sends them; read once the threads that send are done.
    std::vector<AudioUnitEvent> events;

private:
    template <typename T>
    static intptr_t toSlot(T value) {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<intptr_t>(value);
        else if constexpr (std::is_floating_point_v<T>)
            return ComponentParameterFromFloat(static_cast<float>(value));
        else
            return static_cast<intptr_t>(value);
    }

    // Every listener sees the events of every instance, so only those naming this host's record
    // are kept.
    static void recordEvent(void* self, void*, const AudioUnitEvent* event) {
        auto* host = static_cast<AUHost*>(self);
        if (event->mArgument.mAudioUnit == &host->record) {
            // Events can arrive on other threads, so each push is made under the lock.
            const std::lock_guard<std::mutex> hold(host->eventsLock);
            host->events.push_back(*event);
        }
    }

    std::mutex eventsLock;
};

} // namespace tinelo
