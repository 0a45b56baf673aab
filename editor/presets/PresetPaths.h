// Preset folders and the names that lead into them.
//
// A preset name is a path relative to its preset folder, '/' between folder levels, no
// extension. Names come from the script, so before one reaches a path it must be a plain
// relative path that stays inside the folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace tinelo {

// Presets (files and archive entries) above this size are refused before anything is read or
// allocated for them. The instrument's own state is a few hundred bytes; the margin leaves
// room for states with chunks of later versions.
inline constexpr std::uint32_t kMaxPresetSize = 1u << 20;

// What a preset file is, for the folder listing and for reading alike, so that a menu lists
// only what choosing would load: a regular file (a pipe would keep the editor waiting for a
// writer, a folder has no usable length) of 1 to kMaxPresetSize bytes (an empty one holds no
// state; reading a huge or sparse one would hold the user-interface thread for seconds).
bool isPresetFile(const struct stat& info);

// Where the folders are looked for. The user's data folder stands for the user domain's
// Application Support, the factory bases for the local domain's; HOME is the last fallback.
struct PresetLocations {
    // Empty: ${XDG_DATA_HOME} when set and absolute, else $HOME/.local/share.
    std::string userDataFolder;
    // Searched in order for an existing instrument folder.
    std::vector<std::string> factoryBases{"/usr/local/share", "/usr/share"};
};

// True for a non-empty relative name without NUL or backslash whose '/'-separated components
// are neither empty, "." nor "..".
bool isSafePresetName(std::string_view name);

// The preset folder (without a trailing '/') for the instrument folder name `name`; empty when
// no base folder can be found. With `create`, missing folders on the way are made (mode 0755);
// nothing that exists is ever removed.
std::string presetFolderPath(const PresetLocations& locations, const std::string& name, bool create,
                             bool factory);

// folder + "/" + name when name is safe and the path's parent folder (and with
// `resolveFile`, the file itself when it exists) lies inside `folder` once symbolic links are
// resolved; empty otherwise.
std::string pathInsideFolder(const std::string& folder, std::string_view name, bool resolveFile);

bool isDirectory(const std::string& path);

// Appends every preset file (isPresetFile) below `root`, at most five folder levels down, as
// its path relative to `root`. Symbolic links are followed only when their target lies inside
// `root`, and each folder is read once however many links lead to it: the real folders first,
// then, shallowest first, the folders that only links reach. False when `root` cannot be read.
bool scanPresetFolder(const std::string& root, std::vector<std::string>& list);

} // namespace tinelo
