// ClassicEP: what the instrument says about itself (descriptor and extensions).
#include <cstring>

#include "instrument/ClassicEP.h"

namespace tinelo {

namespace {

// Entries "key^value", one after another, closed by an empty entry (the literal's
// own NUL after the last one).
constexpr char kDescriptor[] = "version^2.0\0"
                               "name^Quarve Tinelo\0"
                               "vendor^Quarve Technologies\0"
                               "desc^Quarve Tinelo\0"
                               "synth^true\0"
                               "inputs^0\0"
                               "outputs^2\0"
                               "latency^0\0"
                               "presetdir^Quarve Tinel\0"
                               "vstid^QVT7\0"
                               "manuf^QRVX\0"
                               "auexport^QuarvexTinel\0"
                               "cfbundleid^com.quarvetechnologies.tinelo\0"
                               "vst3cat^kPlugCategSynth\0"
                               "vst3subcat^Instrument\0"
                               "vst3uuid^5E1A7C3B-92D4-4F6E-A815-3C7B0D9E2F41\0"
                               "rtascat^ePlugInCategory_SWGenerators\0"
                               "shortname^QvTinel\0";

// The VST 2 unique id "QVT7" stored so that it reads as a little-endian int32.
constexpr char kVstUid[4] = {'7', 'T', 'V', 'Q'};
constexpr char kVendor[] = "Quarve Technologies";

// Copies an answer only when it fits whole: a cut id or an unterminated name
// would be worse than none.
std::int32_t answer(void* buffer, std::int32_t size, const void* data, std::int32_t length) {
    if (!buffer || size < length)
        return 0;
    std::memcpy(buffer, data, static_cast<std::size_t>(length));
    return 1;
}

} // namespace

const char* ClassicEP::getDescriptorBlock(std::int32_t index) {
    return index == 0 ? kDescriptor : nullptr;
}

std::int32_t ClassicEP::extension(const char* name, void* buffer, std::int32_t size,
                                  std::int32_t flags) {
    // Only a caller that hands over a buffer for writing gets an answer: a state's chunk
    // records arrive here with EXT_READ, and their buffer is the caller's read-only stream.
    if (!name || (flags & EXT_WRITE) == 0)
        return 0;
    if (std::strcmp(name, "vstuid") == 0)
        return answer(buffer, size, kVstUid, sizeof kVstUid);
    if (std::strcmp(name, "vendor") == 0)
        return answer(buffer, size, kVendor, sizeof kVendor);
    return 0;
}

} // namespace tinelo
