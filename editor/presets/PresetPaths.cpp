// Finding preset folders and keeping preset names inside them.
#include "editor/presets/PresetPaths.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tinelo {

namespace {

bool exists(const std::string& path) {
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // No HOME: the account's own home folder.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return std::string();
}

std::string userDataFolder(const PresetLocations& locations) {
    if (!locations.userDataFolder.empty())
        return locations.userDataFolder;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return data;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool isInside(const std::string& root, const std::string& path) {
    return !root.empty() && !path.empty() &&
           (path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                             (root == "/" || path[root.size()] == '/')));
}

} // namespace

bool isSafePresetName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

bool isPresetFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= off_t{kMaxPresetSize};
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string presetFolderPath(const PresetLocations& locations, const std::string& name, bool create,
                             bool factory) {
    if (!isSafePresetName(name))
        return std::string();
    const std::string sub = "VstPresets";
    // Under HOME factory and user presets would share a folder without the extra level.
    const std::string subShared = factory ? sub + "/Factory Presets" : sub;

    // Each domain folder with the VstPresets level below it; the first that already holds
    // the instrument's folder wins, else the first domain folder that exists, else HOME.
    std::vector<std::string> bases;
    if (factory)
        bases = locations.factoryBases;
    else
        bases.push_back(userDataFolder(locations));
    std::string choice;
    for (const std::string& base : bases) {
        if (!base.empty() && exists(base + "/" + sub + "/" + name)) {
            choice = base + "/" + sub;
            break;
        }
    }
    for (std::size_t i = 0; choice.empty() && i < bases.size(); ++i) {
        if (isDirectory(bases[i]))
            choice = bases[i] + "/" + sub;
    }
    if (choice.empty()) {
        const std::string home = homeFolder();
        if (home.empty())
            return std::string();
        choice = home + "/" + subShared;
    }

    const std::string path = choice + "/" + name;
    if (create) {
        // Make each missing level; whatever exists (a folder or a file of the user's) stays.
        for (std::size_t at = path.find('/', 1); at != std::string::npos;
             at = path.find('/', at + 1)) {
            const std::string level = path.substr(0, at);
            if (level.size() > 2 && !exists(level))
                mkdir(level.c_str(), 0755);
        }
        if (!exists(path))
            mkdir(path.c_str(), 0755);
    }
    return path;
}

std::string pathInsideFolder(const std::string& folder, std::string_view name, bool resolveFile) {
    if (!isSafePresetName(name))
        return std::string();
    const std::string root = realPath(folder);
    const std::string path = folder + "/" + std::string(name);
    const std::string parent = path.substr(0, path.rfind('/'));
    if (!isInside(root, realPath(parent)))
        return std::string();
    if (resolveFile && exists(path) && !isInside(root, realPath(path)))
        return std::string();
    return path;
}

namespace {

// One walk over a preset folder. Folders are known by device and inode, so that links to a
// folder already read (to "." for one) cost nothing: K such links would otherwise make the
// walk read K^5 folders, all on the user-interface thread.
class PresetFolderScan {
public:
    PresetFolderScan(const std::string& root, std::vector<std::string>& list)
        : realRoot(realPath(root)), list(list) {}

    bool run(const std::string& root) {
        struct stat info;
        if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        seen.insert({info.st_dev, info.st_ino});
        if (!readFolder(root, "", 0))
            return false;
        while (!linked.empty()) {
            auto shallowest = linked.begin();
            std::deque<Folder>& folders = shallowest->second;
            const Folder folder = std::move(folders.front());
            folders.pop_front();
            if (folders.empty())
                linked.erase(shallowest);
            if (seen.insert(folder.id).second)
                readFolder(folder.path, folder.prefix, folder.depth);
        }
        return true;
    }

private:
    using FolderId = std::pair<dev_t, ino_t>;
    struct Folder {
        std::string path, prefix;
        int depth;
        FolderId id;
    };

    bool readFolder(const std::string& folder, const std::string& prefix, int depth) {
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return false;
        while (const dirent* entry = readdir(dir)) {
            const std::string entryName = entry->d_name;
            // Only names the library would read back are listed (a backslash, for one, is
            // refused as a separator elsewhere): a menu entry that loads nothing helps no one.
            if (!isSafePresetName(prefix + entryName))
                continue;
            const std::string path = folder + "/" + entryName;
            struct stat info;
            if (lstat(path.c_str(), &info) != 0)
                continue;
            const bool link = S_ISLNK(info.st_mode);
            if (link && (!isInside(realRoot, realPath(path)) || stat(path.c_str(), &info) != 0))
                continue;
            if (!S_ISDIR(info.st_mode)) {
                if (isPresetFile(info))
                    list.push_back(prefix + entryName);
                continue;
            }
            if (depth + 1 > kMaxDepth)
                continue;
            Folder sub{path, prefix + entryName + "/", depth + 1, {info.st_dev, info.st_ino}};
            if (link)
                linked[sub.depth].push_back(std::move(sub));
            else if (seen.insert(sub.id).second)
                readFolder(sub.path, sub.prefix, sub.depth);
        }
        closedir(dir);
        return true;
    }

    static constexpr int kMaxDepth = 5;
    const std::string realRoot;
    std::vector<std::string>& list;
    std::set<FolderId> seen;
    std::map<int, std::deque<Folder>> linked; // by depth: folders reached through links
};

} // namespace

bool scanPresetFolder(const std::string& root, std::vector<std::string>& list) {
    return PresetFolderScan(root, list).run(root);
}

} // namespace tinelo
