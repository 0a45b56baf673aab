// The factory preset archive: twelve deflated entries in table order, each a 220-byte state
// stream whose thirteen records carry the table's floats bit for bit, read back both by the
// stream reader and by the instrument itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unzip.h>

#include "plugin/PluginInterface.h"
#include "plugin/StateBlob.h"
#include "tests/assets/AssetFiles.h"
#include "tools/presetgen/FactoryPresets.h"

namespace tinelo {
namespace {

// The byte length of every preset's state stream; its last four bytes hold the end word.
constexpr int32_t kPresetStateSize = 220;

// Floats are compared by bit pattern, so 0.0 against -0.0, or differing NaN payloads, count as
// mismatches that `==` would hide.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Method -1 and empty bytes mark an entry that was not read.
struct Entry {
    std::string name;
    int method = -1;
    std::vector<unsigned char> bytes;
};

// Walks the archive in directory order and inflates each entry. An archive that cannot be opened
// gives an empty list. The walk stops at the first entry whose info or open fails, so a count
// check catches it. A short read or failed CRC keeps the entry with empty bytes, so only that
// preset fails and the later ones are not shifted.
std::vector<Entry> readArchive() {
    std::vector<Entry> entries;
    unzFile zip = unzOpen64(test::assetPath("presets.zip").c_str());
    if (zip == nullptr)
        return entries;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[256] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        Entry entry{name, static_cast<int>(info.compression_method),
                    std::vector<unsigned char>(static_cast<std::size_t>(info.uncompressed_size))};
        const int read =
            unzReadCurrentFile(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size()));
        const bool intact = unzCloseCurrentFile(zip) == UNZ_OK; // checks the CRC
        if (read != static_cast<int>(entry.bytes.size()) || !intact)
            entry.bytes.clear();
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

// Collects parameter records in stream order. Chunk records are only counted, because a preset
// stream must contain none.
struct Records : StateRecordHandler {
    std::vector<std::string> keys;
    std::vector<float> values;
    int chunks = 0;
    void onParam(const char* key, float value) override {
        keys.emplace_back(key);
        values.push_back(value);
    }
    void onChunk(const char*, const uint8_t*, int32_t) override { ++chunks; }
};

TEST(PresetArchive, HoldsTheTwelvePresetsInTableOrderDeflated) {
    const std::vector<Entry> entries = readArchive();
    ASSERT_EQ(entries.size(), kFactoryPresets.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(kFactoryPresets[i].name);
        EXPECT_EQ(entries[i].name, kFactoryPresets[i].name);
        // Names must contain no slash, backslash or dot, so each entry is a flat file without an
        // extension.
        EXPECT_EQ(entries[i].name.find_first_of("/\\."), std::string::npos);
        EXPECT_EQ(entries[i].method, Z_DEFLATED);
    }
}

TEST(PresetArchive, EveryEntryIsTheTablesStateBitForBit) {
    const std::vector<Entry> entries = readArchive();
    ASSERT_EQ(entries.size(), kFactoryPresets.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FactoryPreset& preset = kFactoryPresets[i];
        SCOPED_TRACE(preset.name);
        const std::vector<unsigned char>& bytes = entries[i].bytes;
        // Asserted so that an entry emptied by a failed read stops here, before the reader is
        // handed 220 bytes it does not have.
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kPresetStateSize));

        Records records;
        // The reader must consume exactly the 220 bytes, no fewer.
        EXPECT_EQ(stateRead(bytes.data(), kPresetStateSize, records), kPresetStateSize);
        uint32_t last;
        std::memcpy(&last, bytes.data() + kPresetStateSize - 4, 4);
        EXPECT_EQ(last, kStateEndWord); // little-endian host, as every target
        EXPECT_EQ(records.chunks, 0);
        ASSERT_EQ(records.keys.size(), kFactoryPresetParamCount);
        for (std::size_t p = 0; p < kFactoryPresetParamCount; ++p) {
            EXPECT_EQ(records.keys[p], kFactoryPresetParamIds[p]);
            EXPECT_EQ(bitsOf(records.values[p]), bitsOf(preset.values[p]))
                << kFactoryPresetParamIds[p];
        }
    }
}

// The instrument's own reader must land each value on the parameter the table means.
TEST(PresetArchive, TheInstrumentLoadsEveryValueExactly) {
    // First checks that index p carries the table's p-th id, so the table order is the
    // instrument's parameter order. Then each preset must overwrite the 0.123 placed in every
    // parameter with the exact bits from the table. Saving the state must then reproduce the
    // archive entry byte for byte.
    const std::vector<Entry> entries = readArchive();
    ASSERT_EQ(entries.size(), kFactoryPresets.size());
    auto* plugin = static_cast<PluginInterfaceExt*>(createPlugin());
    for (std::size_t p = 0; p < kFactoryPresetParamCount; ++p)
        EXPECT_EQ(plugin->findParameterById(kFactoryPresetParamIds[p]), static_cast<int32_t>(p));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FactoryPreset& preset = kFactoryPresets[i];
        SCOPED_TRACE(preset.name);
        // Something else first, so that every value the preset sets is seen to arrive.
        for (int32_t p = 0; p < plugin->getNumParameters(); ++p)
            plugin->setParameter(p, 0.123f);
        ASSERT_TRUE(plugin->setState(entries[i].bytes.data(),
                                     static_cast<int32_t>(entries[i].bytes.size())));
        for (std::size_t p = 0; p < kFactoryPresetParamCount; ++p)
            EXPECT_EQ(bitsOf(plugin->getParameter(static_cast<int32_t>(p))),
                      bitsOf(preset.values[p]))
                << kFactoryPresetParamIds[p];
        // getState hands back its buffer through `saved`, which goes back to the same plugin
        // through freeState.
        void* saved = nullptr;
        EXPECT_EQ(plugin->getState(&saved), kPresetStateSize);
        EXPECT_EQ(std::memcmp(saved, entries[i].bytes.data(), kPresetStateSize), 0);
        plugin->freeState(saved);
    }
    plugin->release();
}

} // namespace
} // namespace tinelo
