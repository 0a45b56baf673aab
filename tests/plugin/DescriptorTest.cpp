// Descriptor lookup and the typed answers derived from it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "TestEngine.h"
#include "plugin/PluginDescriptor.h"

using namespace tinelo;

namespace {

// Hands the plugin back through releasePlugin, the counterpart of createPlugin, instead of
// deleting it, so the unique_ptr ends its life the same way it began.
struct ReleaseDeleter {
    void operator()(PluginInterface* p) const { releasePlugin(p); }
};

// Reads the instrument's own built-in descriptor. Keys must match whole: a prefix or a key with
// the separator attached finds nothing.
TEST(Descriptor, InstrumentBlockLookups) {
    std::unique_ptr<PluginInterface, ReleaseDeleter> plugin(createPlugin());
    // A null value marks a key the lookup must answer with nullptr.
    struct Case {
        const char* key;
        const char* value; // nullptr: not found
    } cases[] = {
        {"name", "Quarve Tinelo"},
        {"synth", "true"},
        {"vstid", "QVT7"},
        {"vendor", "Quarve Technologies"},
        {"outputs", "2"},
        {"shortname", "QvTinel"},
        {"presetdir", "Quarve Tinel"},
        {"tail", nullptr},
        {"midi", nullptr},
        {"lat", nullptr},   // only the start of "latency"
        {"name^", nullptr}, // the caret is the separator, not part of a key
        {"", nullptr},
        {nullptr, nullptr},
    };
    // The null key runs through the same lookup and must also answer nullptr. Its trace text is
    // replaced by "(null)", because streaming a null char pointer is undefined.
    for (const Case& c : cases) {
        const char* value = plugin->getDescriptor(c.key);
        if (c.value)
            EXPECT_STREQ(value, c.value) << c.key;
        else
            EXPECT_EQ(value, nullptr) << (c.key ? c.key : "(null)");
    }
    // The built-in block has no midi, latency or tail entry, so these answers come from defaults:
    // one MIDI input because synth is true, and zero for latency and tail.
    EXPECT_TRUE(plugin->isSynth());
    EXPECT_EQ(plugin->getNumMidiInputs(), 1);
    EXPECT_TRUE(plugin->wantsMidi());
    EXPECT_EQ(plugin->getLatency(), 0);
    EXPECT_EQ(plugin->getTail(), 0);
    // Pins the short name at exactly seven characters.
    EXPECT_EQ(std::strlen(plugin->getDescriptor("shortname")), 7u);
}

// Each entry ends at its own NUL. The last entry's "\0" and the literal's implicit NUL leave two
// NULs in a row at the end of the block.
TEST(Descriptor, SeparatorsAndBlanks) {
    static const char block[] = "tail : 100\0"
                                "latency^ 100\0"
                                "name^\0"
                                "vst\t^tabbed\0"
                                "keyonly\0"
                                "midi:\t 3\0";
    // "keyonly" has no separator at all, so it is not found. That is unlike "name^", which yields
    // the empty text.
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"tail", "100"},     // colon: blanks after it are skipped
        {"latency", " 100"}, // caret: blanks after it belong to the value
        {"name", ""},        // a caret alone: the empty text, not NULL
        {"vst", "tabbed"},   // blanks and tabs before the separator
        {"keyonly", nullptr}, {"midi", "3"}, {"nothere", nullptr},
    };
    // Calls descriptorFind on the raw block, with no plugin involved.
    for (const Case& c : cases) {
        const char* value = descriptorFind(block, c.key);
        if (c.value)
            EXPECT_STREQ(value, c.value) << c.key;
        else
            EXPECT_EQ(value, nullptr) << c.key;
    }
}

// descriptorInteger skips leading blanks and tabs and takes an optional sign. It reads digits up
// to the first non-digit. Without a digit it returns the default, so in "- 3" the sign must touch
// the digits. "99999999999" saturates at 2147483647.
TEST(Descriptor, ReadingValues) {
    struct IntCase {
        const char* text;
        std::int32_t expected;
    } ints[] = {{"2 words", 2}, {"  -5", -5}, {"+7x", 7},
                {"word", 99},   {"", 99},     {"- 3", 99},
                {"0", 0},       {"\t12", 12}, {"99999999999", 2147483647}};
    for (const IntCase& c : ints)
        EXPECT_EQ(descriptorInteger(c.text, 99), c.expected) << c.text;
    // A null text gives the default, just as an empty one does.
    EXPECT_EQ(descriptorInteger(nullptr, 99), 99);

    // descriptorFlag matches by prefix ("trueish" is true) and is case-sensitive except for "Yes".
    // It skips no blanks, so " 1" is false.
    struct FlagCase {
        const char* text;
        bool expected;
    } flags[] = {{"true", true},  {"trueish", true}, {"1", true},    {"yes", true}, {"Yes", true},
                 {"TRUE", false}, {"false", false},  {"tru", false}, {"", false},   {" 1", false}};
    for (const FlagCase& c : flags)
        EXPECT_EQ(descriptorFlag(c.text), c.expected) << c.text;
}

// In case two, "y" counts as synth. "tail^ 10" keeps its blank after the caret, but
// descriptorInteger skips it, giving 10. In case three, "TRUE" is not a flag, so there is no synth
// and no MIDI. "outputs^many" has no digits, so outputs fall back to 2. Without a name entry the
// name is "Audio Plugin".
TEST(Descriptor, TypedAnswersAndDefaults) {
    struct Case {
        const char* block;
        bool synth;
        std::int32_t midi, inputs, outputs, latency, tail;
        const char* name;
    } cases[] = {
        // A synth keeps at least one MIDI input whatever the descriptor says.
        {"synth^true\0midi^0\0name^Piano\0", true, 1, 0, 2, 0, 0, "Piano"},
        {"synth^y\0midi^4\0latency^64\0tail^ 10\0", true, 4, 0, 2, 64, 10, "Audio Plugin"},
        {"synth^TRUE\0outputs^2 words\0", false, 0, 2, 2, 0, 0, "Audio Plugin"},
        {"outputs^many\0inputs^1\0", false, 0, 1, 2, 0, 0, "Audio Plugin"},
    };
    for (const Case& c : cases) {
        // Declared before the plugin, so the installed block outlives the plugin built from it.
        ScopedTestDescriptor descriptor(c.block);
        TestPlugin plugin;
        EXPECT_EQ(plugin.isSynth(), c.synth) << c.block;
        EXPECT_EQ(plugin.getNumMidiInputs(), c.midi) << c.block;
        EXPECT_EQ(plugin.wantsMidi(), c.midi > 0) << c.block;
        EXPECT_EQ(plugin.getNumInputs(), c.inputs) << c.block;
        EXPECT_EQ(plugin.getNumOutputs(), c.outputs) << c.block;
        EXPECT_EQ(plugin.getLatency(), c.latency) << c.block;
        EXPECT_EQ(plugin.getTail(), c.tail) << c.block;
        EXPECT_STREQ(plugin.getName(), c.name) << c.block;
    }
}

// Blocks are searched in index order until getDescriptorBlock returns nullptr. "name" stops at the
// first block, "tail" is found only in the second, and "vstid" in neither.
TEST(Descriptor, LaterBlocksAreConsultedOnlyWhenEarlierOnesLack) {
    struct TwoBlocks : TestEngine {
        const char* getDescriptorBlock(std::int32_t index) override {
            if (index == 0)
                return "name^First\0";
            if (index == 1)
                return "name^Second\0tail^5\0";
            return nullptr;
        }
    };
    AudioPluginFinal<TwoBlocks> plugin;
    EXPECT_STREQ(plugin.getDescriptor("name"), "First");
    EXPECT_STREQ(plugin.getDescriptor("tail"), "5");
    EXPECT_EQ(plugin.getDescriptor("vstid"), nullptr);
}

// In these cases, four outputs form 2 buses with mask 3, and three outputs form 3 buses with mask
// 4. One input gives mask 4 and two give mask 3. Zero channels give all zeros.
TEST(Descriptor, ChannelConfigFollowsTheChannelCounts) {
    struct Case {
        const char* block;
        SpeakerMask in, out;
        std::int32_t buses;
    } cases[] = {
        {"outputs^4\0inputs^1\0", 4, 3, 2},
        {"outputs^3\0inputs^2\0", 3, 4, 3},
        {"outputs^0\0inputs^0\0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScopedTestDescriptor descriptor(c.block);
        TestPlugin plugin;
        SpeakerMask in, out;
        std::int32_t buses;
        plugin.getChannelConfig(&in, &out, &buses);
        EXPECT_EQ(in, c.in) << c.block;
        EXPECT_EQ(out, c.out) << c.block;
        EXPECT_EQ(buses, c.buses) << c.block;
    }
}

} // namespace
