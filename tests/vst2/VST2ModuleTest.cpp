// Loads the built module the way a VST 2 host does.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "tests/support/FakeVstHost.h"

using namespace tinelo;

namespace {

using EntryProc = AEffect* (*)(audioMasterCallback);

// Opens the module built by the project, whose path the build passes in as TINELO_VST2_MODULE,
// once per test.
class VST2Module : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here; RTLD_LOCAL
        // keeps the module's symbols out of later global lookups.
        module = dlopen(TINELO_VST2_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
    }
    void TearDown() override {
        if (module)
            dlclose(module);
    }
    // dlsym returns null for a name that is not exported, and the cast keeps it null, so callers
    // test the result.
    EntryProc entry(const char* name) { return reinterpret_cast<EntryProc>(dlsym(module, name)); }

    void* module = nullptr;
};

} // namespace

TEST_F(VST2Module, ExportsTheThreeEntryNames) {
    // The module exports all three entry names, and each one yields a valid effect.
    for (const char* name : {"VSTPluginMain", "main", "main_macho"}) {
        FakeVstHost host;
        EntryProc proc = entry(name);
        ASSERT_NE(proc, nullptr) << name;
        AEffect* effect = proc(FakeVstHost::audioMaster);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_EQ(effect->magic, kEffectMagic);
        dispatch(effect, effClose);
    }
    // createPlugin is used internally but must not be exported.
    EXPECT_EQ(dlsym(module, "createPlugin"), nullptr); // nothing else leaves the module
}

TEST_F(VST2Module, HostThatAnswersNoVersionGetsNoPlugin) {
    FakeVstHost host;
    // A host answering version 0 gets no effect from the entry point.
    host.version = 0;
    EXPECT_EQ(entry("VSTPluginMain")(FakeVstHost::audioMaster), nullptr);
}

TEST_F(VST2Module, EffectRecordDescribesTheInstrument) {
    FakeVstHost host;
    AEffect* effect = entry("VSTPluginMain")(FakeVstHost::audioMaster);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->uniqueID, ('Q' << 24) | ('V' << 16) | ('T' << 8) | '7');
    EXPECT_EQ(effect->numPrograms, 1);
    // Thirteen parameters, no inputs and two outputs: the instrument's shape as a synth.
    EXPECT_EQ(effect->numParams, 13);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->flags & (effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks),
              effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(effect->flags & effFlagsCanDoubleReplacing, 0);
    // The effect asks for MIDI at least once and asks the host's vendor and product strings
    // exactly once each during creation.
    EXPECT_GE(host.count(audioMasterWantMidi), 1);
    EXPECT_EQ(host.count(audioMasterGetVendorString), 1);
    EXPECT_EQ(host.count(audioMasterGetProductString), 1);

    char name[64] = {};
    dispatch(effect, effGetEffectName, 0, 0, name);
    EXPECT_STREQ(name, "Quarve Tinelo");
    dispatch(effect, effClose);
}
