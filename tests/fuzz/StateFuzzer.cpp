// libFuzzer target for the instrument's state reader (host projects, presets and the editor's
// state natives all load through it): any input is refused whole or accepted; an accepted
// state saves again into a blob that loads again and renders finite audio.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "plugin/PluginInterface.h"

namespace {

tinelo::PluginInterface* instrument() {
    static tinelo::PluginInterface* plugin = [] {
        tinelo::PluginInterface* p = tinelo::createPlugin();
        p->setSampleRate(48000.0);
        p->setBlockSize(64);
        p->resume();
        return p;
    }();
    return plugin;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    tinelo::PluginInterface* plugin = instrument();
    if (!plugin->setState(data, static_cast<std::int32_t>(size)))
        return 0;

    void* saved = nullptr;
    const std::int32_t length = plugin->getState(&saved);
    if (length <= 0 || !saved || !plugin->setState(saved, length))
        std::abort(); // what the instrument writes it must read back
    plugin->freeState(saved);

    float left[64] = {}, right[64] = {};
    float* outputs[2] = {left, right};
    plugin->process(0, nullptr, outputs, 1, 64);
    for (int i = 0; i < 64; i++)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
            std::abort();
    return 0;
}
