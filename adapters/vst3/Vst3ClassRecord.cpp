// Factory records from the descriptor (see the header).
#include "adapters/vst3/Vst3ClassRecord.h"

#include <cstring>

namespace tinelo::vst3 {

using namespace Steinberg;

namespace {

// Gives the value of one hexadecimal digit in either case. Any other character gives -1, which
// classIdFromText treats as invalid input.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

template <size_t N>
void copyText(char (&out)[N], const char* text) {
    // Zero-filling the whole array first means the text always ends in a terminator, even when
    // strncpy cuts text longer than N - 1 characters. A null text leaves an empty string.
    std::memset(out, 0, N);
    if (text)
        std::strncpy(out, text, N - 1);
}

} // namespace

PFactoryInfo factoryInfo() {
    return PFactoryInfo("Quarve Technologies", "https://www.quarvetechnologies.com",
                        "mailto:info@quarvetechnologies.com", PFactoryInfo::kUnicode);
}

bool classIdFromText(const char* text, TUID out) {
    if (!text)
        return false;
    int digits = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == '-')
            continue;
        int value = hexDigit(*c);
        // Fails on a non-hex character, or on a 33rd digit before it is written, so out is never
        // written past its 16 bytes.
        if (value < 0 || digits == 32)
            return false;
        // An even digit sets a byte's high nibble and clears the low one; the odd digit after it
        // ORs in the low nibble. For example, "4f" gives 0x40, then 0x4f.
        if (digits % 2 == 0)
            out[digits / 2] = static_cast<char>(value << 4);
        else
            out[digits / 2] = static_cast<char>(out[digits / 2] | value);
        ++digits;
    }
    // Too few digits also fails, and out may then hold some bytes already written.
    return digits == 32;
}

bool describeInstrumentClass(PluginInterface* (*makeInstrument)(), PClassInfo2& info) {
    PluginInterface* plugin = makeInstrument();
    if (!plugin)
        return false;
    info = PClassInfo2();
    // The record is filled in even when the class id does not parse; only the return value reports
    // that.
    std::memset(info.cid, 0, sizeof info.cid);
    bool valid = classIdFromText(plugin->getDescriptor("vst3uuid"), info.cid);
    info.cardinality = PClassInfo::kManyInstances;
    copyText(info.category, "Audio Module Class");
    copyText(info.name, plugin->getName());
    info.classFlags = 2; // kSimpleModeSupported
    copyText(info.subCategories, plugin->getDescriptor("vst3subcat"));
    copyText(info.vendor, "");
    copyText(info.version, plugin->getDescriptor("version"));
    copyText(info.sdkVersion, "VST 3.0.2");
    // Each descriptor string is copied into info before this release, so none is read after it.
    plugin->release();
    return valid;
}

} // namespace tinelo::vst3
