// libFuzzer target for the user preset folder as the preset library reads it and the panel
// shows it: the input builds a folder tree (files of any bytes and names of any bytes, nested
// folders, pipes, links to folders up the tree, to other entries and out of the folder), then
// the library lists and reads every preset and the panel opens its preset menus on it and
// loads a preset. Each folder is read once (no name is listed twice, no more names than
// entries), every name listed loads, nothing larger than a preset is read, the panel raises no
// script error and keeps drawing.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "editor/presets/PluginPresets.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/PanelFuzzSupport.h"

namespace {

namespace fs = std::filesystem;
using tinelo::fuzz::FuzzInput;

// Any bytes but the two a file name cannot hold; "." and ".." are names of their own.
std::string entryName(FuzzInput& in) {
    std::string name = in.bytes(1 + in.byte() % 24);
    for (char& c : name) {
        if (c == '/' || c == '\0')
            c = '_';
    }
    if (name.empty() || name == "." || name == "..")
        name += "_";
    return name;
}

// A data folder of this process's own, made once, whose user preset folder is emptied for
// every input.
const fs::path& dataFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tinelo-preset-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        return fs::path(pattern);
    }();
    return folder;
}

// Builds the tree; answers how many entries were made.
size_t buildTree(FuzzInput& in, const fs::path& root) {
    std::vector<fs::path> folders{root};
    std::vector<fs::path> entries;
    std::error_code ignored;
    while (!in.empty() && entries.size() < 48) {
        const uint8_t kind = in.byte() % 8;
        const fs::path& parent = folders[in.byte() % folders.size()];
        const fs::path path = parent / entryName(in);
        if (fs::exists(fs::symlink_status(path, ignored)))
            continue;
        switch (kind) {
        case 0:
        case 1: std::ofstream(path, std::ios::binary) << in.bytes(in.byte()); break;
        case 2:
            fs::create_directory(path, ignored);
            folders.push_back(path);
            break;
        case 3: { // a link up the tree: ".", "..", "../.."
            std::string target = ".";
            for (int up = in.byte() % 4; up > 0; --up)
                target += target == "." ? "." : "/..";
            fs::create_directory_symlink(target, path, ignored);
            break;
        }
        case 4: // a link to an entry made before (a file or a folder), by its full path
            if (!entries.empty())
                fs::create_symlink(entries[in.byte() % entries.size()], path, ignored);
            break;
        case 5: mkfifo(path.c_str(), 0644); break;
        case 6: { // out of the folder
            const char* targets[] = {"/dev/zero", "/", "/etc/passwd", "../../.."};
            fs::create_symlink(targets[in.byte() % 4], path, ignored);
            break;
        }
        default: // a file too large for a preset, which costs nothing as a sparse file
            std::ofstream(path, std::ios::binary).close();
            fs::resize_file(path, (std::uintmax_t{1} << 20) + in.byte(), ignored);
            break;
        }
        entries.push_back(path);
    }
    return entries.size();
}

void readWithTheLibrary(size_t entries) {
    tinelo::PluginPresets presets("Quarve Tinel", nullptr, 0);
    const std::vector<std::string> names = presets.listUserPresets();
    if (names.size() > entries)
        std::abort(); // some folder was read twice
    for (const std::string& name : names) {
        if (!tinelo::isSafePresetName(name))
            std::abort();
        // Every name listed loads when chosen, and nothing larger than a preset is read.
        const size_t size = presets.readUserPreset(name, false).size();
        if (size == 0 || size > tinelo::kMaxPresetSize)
            std::abort();
    }
}

void showInThePanel(FuzzInput& in) {
    tinelo::fuzz::FuzzPanel& panel = tinelo::fuzz::FuzzPanel::forNextInput();
    for (const char* menu : {"userPresets", "deletePreset"}) {
        panel.panel().openMenu(menu);
        panel.requireClean(menu);
        panel.panel().driver.keyDown(27); // escape
        panel.panel().clickAt(5, 5);      // beside the list, which closes it
        panel.panel().driver.tick(4);
    }
    panel.panel().openMenu("userPresets");
    panel.panel().chooseRow(in.byte() % 8);
    panel.panel().driver.tick(40);
    panel.requireClean("loaded");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const fs::path root = dataFolder() / "VstPresets" / "Quarve Tinel";
    std::error_code ignored;
    fs::remove_all(root, ignored); // links are removed, never followed
    fs::create_directories(root);
    FuzzInput in(data, size);
    const size_t entries = buildTree(in, root);
    readWithTheLibrary(entries);
    showInThePanel(in);
    fs::remove_all(root, ignored);
    return 0;
}
