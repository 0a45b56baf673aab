// State records of AudioPluginBase: writing and reading the state stream.
//
// Placeholder until the state record format lands: no state is written or read.
#include "plugin/AudioPluginBase.h"

std::int32_t AudioPluginBase::writeExtraState(void*) { return 0; }

std::int32_t AudioPluginBase::writeChunk(void*, const char*, const void*, std::int32_t) {
  return 0;
}

std::int32_t AudioPluginBase::writeState(void*, std::int32_t) { return 0; }

std::int32_t AudioPluginBase::readState(const void*, std::int32_t) { return 0; }

std::int32_t AudioPluginBase::serializeState(void* dest) { return writeState(dest, 0); }

std::int32_t AudioPluginBase::deserializeState(const void* src, std::int32_t size) {
  if (!src || size == 0) return 0;
  return readState(src, size);
}

std::int32_t AudioPluginBase::getState(void** data) {
  if (data) *data = nullptr;
  return 0;
}

bool AudioPluginBase::setState(const void*, std::int32_t) { return false; }
