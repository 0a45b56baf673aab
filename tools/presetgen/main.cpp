// tinelo-presetgen: writes the factory preset archive.
//
//   tinelo-presetgen OUTPUT.zip
//
// One deflated entry per preset, in table order, named as the preset (no folder, no
// extension), each holding the state stream the instrument itself would write for those
// values. Entry times are fixed so that every build makes the same bytes.
#include <cstdio>
#include <string>
#include <vector>

#include <zip.h>

#include "plugin/StateBlob.h"
#include "tools/presetgen/FactoryPresets.h"

namespace {

using tinelo::FactoryPreset;

std::vector<unsigned char> stateOf(const FactoryPreset& preset) {
    // Measure, then write into a buffer of exactly that size.
    auto write = [&preset](void* dest) {
        tinelo::StateWriter writer(dest);
        for (std::size_t i = 0; i < tinelo::kFactoryPresetParamCount; ++i)
            writer.writeParam(tinelo::kFactoryPresetParamIds[i], preset.values[i]);
        writer.writeEnd();
        return writer.length();
    };
    std::vector<unsigned char> bytes(static_cast<std::size_t>(write(nullptr)));
    write(bytes.data());
    return bytes;
}

zip_fileinfo fixedEntryInfo() {
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2012;
    info.tmz_date.tm_mon = 0; // January
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_hour = 12;
    info.external_fa = 0644u << 16; // a plain readable file for unzip tools
    return info;
}

bool writeArchive(const char* path) {
    zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return false;
    bool ok = true;
    const zip_fileinfo info = fixedEntryInfo();
    for (const FactoryPreset& preset : tinelo::kFactoryPresets) {
        const std::vector<unsigned char> state = stateOf(preset);
        ok =
            zipOpenNewFileInZip(zip, preset.name, &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_BEST_COMPRESSION) == ZIP_OK &&
            zipWriteInFileInZip(zip, state.data(), static_cast<unsigned>(state.size())) == ZIP_OK &&
            zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok)
            break;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tinelo-presetgen OUTPUT.zip\n");
        return 2;
    }
    // Written beside the target and moved into place, so a failed run leaves no archive
    // that the build would take for finished.
    const std::string target = argv[1];
    const std::string partial = target + ".part";
    if (!writeArchive(partial.c_str()) || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "tinelo-presetgen: cannot write %s\n", target.c_str());
        return 1;
    }
    return 0;
}
