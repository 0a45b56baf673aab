// State operations of AudioPluginFinal<T>: state buffers, and save and load inside
// the state regions. Included by AudioPluginFinal.h only.
//
// Lock order: the state region, then parameterLock, then processLock (only around
// a flush, which writes engine fields the render thread reads).
#pragma once

#include <new>

namespace tinelo {

template <class T>
std::int32_t AudioPluginFinal<T>::getState(void** data) {
    CriticalRegionHold save(getStateLock);
    CriticalRegionHold parameters(parameterLock);
    if (data)
        *data = nullptr;
    {
        // A save runs beside processing; the flush waits for the current block so that
        // the engine never reads a field while it is written.
        CriticalRegionHold engine(processLock);
        this->flushParameterChanges();
    }
    const std::int32_t length = this->serializeState(nullptr);
    if (!data)
        return length;
    void* buffer = allocState(length);
    if (!buffer)
        return 0;
    *data = buffer;
    return this->serializeState(buffer);
}

template <class T>
void* AudioPluginFinal<T>::allocState(std::int32_t size) {
    if (size < 0)
        return nullptr;
    return new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
}

template <class T>
void AudioPluginFinal<T>::freeState(void* data) {
    delete[] static_cast<std::uint8_t*>(data);
}

template <class T>
bool AudioPluginFinal<T>::setState(const void* data, std::int32_t size) {
    std::int32_t consumed = 0;
    {
        // process finds setStateLock busy and passes its blocks by until the load ends.
        CriticalRegionHold load(setStateLock);
        CriticalRegionHold parameters(parameterLock);
        {
            CriticalRegionHold engine(processLock);
            this->flushParameterChanges();
        }
        // Each changed value raises HOST_PARAMETER_CHANGED through setParameter; a
        // malformed stream is refused whole and changes nothing.
        consumed = this->deserializeState(data, size);
        {
            CriticalRegionHold engine(processLock);
            this->flushParameterChanges();
        }
    }
    callHost(HOST_STATE_CHANGED, nullptr, nullptr, 0, EXT_NOTIFY);
    return consumed != 0;
}

template <class T>
std::int32_t AudioPluginFinal<T>::writeExtraState(void*) {
    return 0;
}

} // namespace tinelo
