// libFuzzer target for parameter values typed as text: the instrument's parse, the VST 2
// effect's string2parameter, the VST 3 component's getParamValueByString (for every kind of id:
// the instrument's parameters, the MIDI controller ids, Bypass) and the panel's value fields,
// where the text is typed and entered as a user does. A parsed value is a normalised value,
// the parameters stay within 0..1, and the panel raises no script error.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "plugin/PluginInterface.h"
#include "tests/fuzz/PanelFuzzSupport.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/Vst3HostStubs.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr std::int32_t kReturn = 13;

bool isNormalised(double value) {
    return value >= 0.0 && value <= 1.0;
}

void checkParameters(tinelo::PluginInterface& plugin) {
    for (std::int32_t i = 0; i < plugin.getNumParameters(); ++i) {
        if (!isNormalised(plugin.getParameter(i)))
            std::abort();
    }
}

void parseWithTheInstrument(const std::string& text) {
    static tinelo::PluginInterface* plugin = tinelo::createPlugin();
    for (std::int32_t i = -1; i <= plugin->getNumParameters(); ++i) {
        const float value = plugin->parseParameter(i, text.c_str());
        if (value != -1.0f && !isNormalised(value))
            std::abort();
    }
}

void parseWithVst2(const std::string& text) {
    static tinelo::FakeVstHost host;
    static AEffect* effect = tinelo::createVst2Effect(tinelo::FakeVstHost::audioMaster);
    for (VstInt32 i = -1; i <= effect->numParams; ++i) {
        std::string copy = text; // the host's buffer, which the effect may not write past
        tinelo::dispatch(effect, effString2Parameter, i, 0, copy.data());
    }
    for (VstInt32 i = 0; i < effect->numParams; ++i) {
        if (!isNormalised(effect->getParameter(effect, i)))
            std::abort();
    }
}

void parseWithVst3(const std::string& text) {
    static vst3test::HostApplication host{"Fuzz Host"};
    static tinelo::vst3::VST3WrapperEffect* effect = [] {
        auto* made = new tinelo::vst3::VST3WrapperEffect();
        made->initialize(&host);
        return made;
    }();
    // The text as UTF-16, each byte one unit, then each pair of bytes one unit.
    String128 units[2] = {};
    for (std::size_t i = 0; i < 127 && i < text.size(); ++i)
        units[0][i] = static_cast<unsigned char>(text[i]);
    for (std::size_t i = 0; i < 127 && 2 * i + 1 < text.size(); ++i)
        units[1][i] = static_cast<TChar>(static_cast<unsigned char>(text[2 * i]) |
                                         static_cast<unsigned char>(text[2 * i + 1]) << 8);
    // The instrument's parameters, a MIDI controller id and Bypass (the last).
    const int32 count = effect->getParameterCount();
    std::vector<int32> indices;
    for (int32 i = 0; i < 16 && i < count; ++i)
        indices.push_back(i);
    indices.push_back(count / 2);
    indices.push_back(count - 1);
    for (TChar* string : {units[0], units[1]}) {
        for (int32 i : indices) {
            ParameterInfo info{};
            if (effect->getParameterInfo(i, info) != kResultOk)
                std::abort();
            ParamValue value = 0.5;
            if (effect->getParamValueByString(info.id, string, value) == kResultOk &&
                !isNormalised(value))
                std::abort();
        }
        ParamValue value = 0.5;
        effect->getParamValueByString(count + 5, string, value);
    }
}

void typeIntoTheField(const std::string& text, const char* slider) {
    tinelo::fuzz::FuzzPanel& panel = tinelo::fuzz::FuzzPanel::forNextInput();
    panel.focusField(slider);
    panel.panel().driver.textInput(text.c_str());
    panel.panel().driver.keyDown(kReturn);
    panel.panel().driver.tick(4);
    checkParameters(panel.panel().driver.plugin());
    panel.requireClean(slider);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    const char* slider = tinelo::fuzz::kFieldSliders[data[0] % 10];
    // The text ends at its first NUL, as every reader takes it.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(std::char_traits<char>::length(text.c_str()));
    parseWithTheInstrument(text);
    parseWithVst2(text);
    parseWithVst3(text);
    typeIntoTheField(text, slider);
    return 0;
}
