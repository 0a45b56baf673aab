// PluginPresets: the preset library behind the script class of the same name.
//
// Presets are whole instrument states stored one per file, never looked inside here. Factory
// presets come from the zip archive the GUI script carries (read from memory through MemFile)
// and from the factory folder, whose files take precedence over archive entries of the same
// name; user presets are files in the user folder. The folders are found anew for every
// operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unzip.h>

#include "editor/presets/PresetPaths.h"

namespace tinelo {

class PluginPresets {
public:
    // `name` is the instrument's folder name; the archive bytes are copied, so the caller's
    // buffer may go at once. A missing or unreadable archive leaves only the folders.
    PluginPresets(std::string name, const void* zipData, std::uint32_t zipSize,
                  PresetLocations locations = PresetLocations());
    ~PluginPresets();
    PluginPresets(const PluginPresets&) = delete;
    PluginPresets& operator=(const PluginPresets&) = delete;

    std::string presetFolderPath(bool create, bool factory) const;

    // Sorted by bytes, each name once.
    std::vector<std::string> listUserPresets() const;
    std::vector<std::string> listFactoryFolderPresets() const;
    std::vector<std::string> listZipPresets();
    std::vector<std::string> listSystemPresets();

    // The preset's bytes; empty when there is none (or the name cannot be a preset).
    std::vector<unsigned char> readUserPreset(std::string_view name, bool factory) const;
    std::vector<unsigned char> readSystemPreset(std::string_view name);
    std::vector<unsigned char> readZipEntry(std::string_view name);

    // Replaces the user preset through a temporary file and a rename, so that a failed write
    // leaves the old preset as it was. False when any step fails.
    bool writeUserPreset(std::string_view name, const void* data, std::uint32_t length);
    bool deleteUserPreset(std::string_view name);

    bool hasArchive() const { return zip != nullptr; }

private:
    std::vector<std::string> listFolder(bool factory) const;

    std::string name;
    std::vector<unsigned char> archive; // what the MemFile of `zip` reads
    unzFile zip = nullptr;
    zlib_filefunc_def* fileFunctions = nullptr;
    PresetLocations locations;
};

} // namespace tinelo
