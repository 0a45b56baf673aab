// State records of AudioPluginBase: the instrument's parameters as a StateBlob.
//
// These are the unlocked versions; AudioPluginFinal wraps getState and setState in
// the state regions, flushes around them and reports the load to the host.
#include <cstdio>

#include "plugin/AudioPluginBase.h"
#include "plugin/StateBlob.h"

namespace tinelo {

namespace {

// Hands the records of a checked stream to the instrument: parameters through
// setParameter (which skips unchanged values and unknown indices), chunks through
// extension, which answers no chunk name of this instrument.
class StateLoader final : public StateRecordHandler {
public:
    explicit StateLoader(AudioPluginBase& plugin) : plugin(plugin) {}

    void onParam(const char* key, float value) override {
        std::int32_t index = key[0] == '#' ? stateIndexKey(key) : plugin.findParameterById(key);
        if (index >= 0)
            plugin.setParameter(index, value);
    }

    void onChunk(const char* name, const std::uint8_t* data, std::int32_t size) override {
        // EXT_READ: the callee only reads the buffer.
        plugin.extension(name, const_cast<std::uint8_t*>(data), size, EXT_READ);
    }

private:
    AudioPluginBase& plugin;
};

} // namespace

std::int32_t AudioPluginBase::writeExtraState(void*) {
    return 0;
}

std::int32_t AudioPluginBase::writeChunk(void* dest, const char* name, const void* data,
                                         std::int32_t size) {
    StateWriter writer(dest);
    writer.writeChunk(name, data, size);
    return writer.length();
}

std::int32_t AudioPluginBase::writeState(void* dest, std::int32_t offset) {
    StateWriter writer(dest ? static_cast<std::uint8_t*>(dest) + offset : nullptr);
    for (std::int32_t i = 0; i < getNumParameters(); ++i) {
        char indexKey[16];
        const char* key = getParameterId(i);
        if (!key) {
            std::snprintf(indexKey, sizeof indexKey, "#%d", static_cast<int>(i));
            key = indexKey;
        }
        writer.writeParam(key, getParameter(i));
    }
    writer.skip(writeExtraState(writer.cursor()));
    writer.writeEnd();
    return writer.length();
}

std::int32_t AudioPluginBase::readState(const void* src, std::int32_t size) {
    // A stream that is not well-formed is refused whole: nothing is applied.
    StateLoader loader(*this);
    return stateRead(src, size, loader);
}

std::int32_t AudioPluginBase::serializeState(void* dest) {
    return writeState(dest, 0);
}

std::int32_t AudioPluginBase::deserializeState(const void* src, std::int32_t size) {
    if (!src || size == 0)
        return 0;
    return readState(src, size);
}

std::int32_t AudioPluginBase::getState(void** data) {
    if (!data)
        return serializeState(nullptr);
    *data = nullptr;
    void* buffer = allocState(serializeState(nullptr));
    if (!buffer)
        return 0;
    *data = buffer;
    return serializeState(buffer);
}

bool AudioPluginBase::setState(const void* data, std::int32_t size) {
    return deserializeState(data, size) != 0;
}

} // namespace tinelo
