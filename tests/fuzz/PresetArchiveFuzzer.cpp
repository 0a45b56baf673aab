// libFuzzer target for the preset library's archive reader: any bytes handed over as the factory
// preset archive are listed and read entry by entry without a crash, an over-read or an
// allocation beyond the entry limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/presets/PluginPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No folder exists there, so only the archive is read.
    tinelo::PresetLocations nowhere;
    nowhere.userDataFolder = "/nonexistent/tinelo-fuzz";
    nowhere.factoryBases = {"/nonexistent/tinelo-fuzz"};
    tinelo::PluginPresets presets("Quarve Tinel", data, static_cast<std::uint32_t>(size), nowhere);
    for (const std::string& name : presets.listZipPresets()) {
        const auto bytes = presets.readZipEntry(name);
        if (bytes.size() > tinelo::kMaxPresetSize)
            std::abort();
    }
    return 0;
}
