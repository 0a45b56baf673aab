// State operations of AudioPluginFinal<T>: state buffers, save and load.
//
// Placeholder until the state record format lands: getState answers 0 and no data,
// setState answers false. Included by AudioPluginFinal.h only.
#pragma once

#include <new>

template <class T>
std::int32_t AudioPluginFinal<T>::getState(void** data) {
  if (data) *data = nullptr;
  return 0;
}

template <class T>
void* AudioPluginFinal<T>::allocState(std::int32_t size) {
  if (size <= 0) return nullptr;
  return new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
}

template <class T>
void AudioPluginFinal<T>::freeState(void* data) {
  delete[] static_cast<std::uint8_t*>(data);
}

template <class T>
bool AudioPluginFinal<T>::setState(const void*, std::int32_t) {
  return false;
}

template <class T>
std::int32_t AudioPluginFinal<T>::writeExtraState(void*) {
  return 0;
}
