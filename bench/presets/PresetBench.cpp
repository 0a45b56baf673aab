// The preset library on the user-interface thread, against folders made to be slow: listing a
// user folder that holds K links back to itself (the scan reads each folder once, so the time
// grows with K, not K^5), and reading a file far larger than any preset (refused by its size,
// without reading: a sparse file of 1 GiB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "editor/presets/PluginPresets.h"

namespace {

namespace fs = std::filesystem;

// A data folder of the benchmark's own, removed at the end.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "tinelo-preset-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root = pattern;
        locations.userDataFolder = root.string();
        locations.factoryBases = {root.string()};
        fs::create_directories(presets());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path presets() const { return root / "VstPresets" / "Quarve Tinel"; }

    fs::path root;
    tinelo::PresetLocations locations;
};

void BM_ListWithLinksToTheFolderItself(benchmark::State& state) {
    Folder folder;
    std::ofstream(folder.presets() / "Warm") << "w";
    for (int k = 0; k < state.range(0); ++k)
        fs::create_directory_symlink(".", folder.presets() / ("link" + std::to_string(k)));
    tinelo::PluginPresets presets("Quarve Tinel", nullptr, 0, folder.locations);
    std::size_t names = 0;
    for (auto _ : state)
        names = presets.listUserPresets().size();
    state.counters["names"] = double(names);
}
BENCHMARK(BM_ListWithLinksToTheFolderItself)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(10)
    ->Unit(benchmark::kMicrosecond);

void BM_ReadAFileLargerThanAnyPreset(benchmark::State& state) {
    Folder folder;
    std::ofstream(folder.presets() / "Huge").close();
    fs::resize_file(folder.presets() / "Huge", std::uintmax_t{1} << 30);
    tinelo::PluginPresets presets("Quarve Tinel", nullptr, 0, folder.locations);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = presets.readUserPreset("Huge", false).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ReadAFileLargerThanAnyPreset)->Unit(benchmark::kMicrosecond);

} // namespace
