// Every host native against the real instrument, each called from a script function under the
// call convention (the parameter lock held), and the PluginPresets class from script.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor/driver/EditorDriver.h"
#include "plugin/PluginInterface.h"
#include "tests/editor/EditorTestSupport.h"

namespace tinelo {
namespace {

namespace fs = std::filesystem;

TEST(HostNatives, EachNativeAgainstTheInstrument) {
    // A file holding plain text, embedded by the script as a literal. The cases hand it where byte
    // pointers are expected and expect each call to raise an error.
    const fs::path literal =
        fs::temp_directory_path() / ("tinelo-embed-" + std::to_string(getpid()));
    std::ofstream(literal) << "not a pointer";
    EditorDriver driver({.script = "literal <- embed \"" + literal.string() + "\";\n" +
                                   "cursorImage <- cairo_image_surface_create(" +
                                   "CAIRO_FORMAT_ARGB32, 3, 2);\n"
                                   "autodelete(cursorImage, \"cairo_surface_t\");\n"
                                   "function bytes(n) { var b = cairo_byteptr_create(n); "
                                   "autodelete(b, \"byteptr\"); return b; }\n"});
    // The literal is used only after this removal, so the script works from what it already
    // embedded.
    fs::remove(literal);
    PluginInterface& plugin = driver.plugin();
    RecordingOSInterface& os = *driver.windowServices();

    // Reference texts taken straight from the instrument for parameter 0, which the string natives
    // must match.
    char display[64] = {}, edit[64] = {};
    plugin.getParameterDisplay(0, display, plugin.getParameter(0));
    plugin.getParameterEditText(0, edit, plugin.getParameter(0));
    // std::to_string prints six decimals, so the native's default is compared within 0.000001
    // instead of exactly.
    const std::string defaultOf0 = std::to_string(plugin.getParameterDefault(0));

    struct Case {
        std::string expression;
        Probe expected;
    };
    // The cases run in order and share the instrument. The index 2.9 acts as 2, which
    // getParamFromId("dgain") confirms. The junk edit is checked against the 0.5 the case before
    // it set.
    const Case cases[] = {
        {"platformId() == \"mac\"", Probe::True},
        {"platformBits() == 64", Probe::True},
        {"getParamIndexFromId(\"dgain\") == 2", Probe::True},
        {"getParamIndexFromId(\"nope\") == -1", Probe::True},
        {"getParamFromId(\"nope\") == 0.0", Probe::True},
        {"(setParameter(2, 0.25), getParameter(2) == 0.25)", Probe::True},
        {"(setParameter(2.9, 0.5), getParamFromId(\"dgain\") == 0.5)", Probe::True},
        {"fabs(getParameterDefault(0) - " + defaultOf0 + ") < 0.000001", Probe::True},
        {"getParamString(0) == \"" + std::string(display) + "\"", Probe::True},
        {"getParamToEdit(0) == \"" + std::string(edit) + "\"", Probe::True},
        {"(setParamFromEdit(2, \"junk\"), getParameter(2) == 0.5)", Probe::True},
        {"getMeter(0) == 0.0 && getCustom(1, 2.0) == 0.0", Probe::True},
        {"extension(\"meter\", 1, 2, 3.0, 4.0) == 0.0", Probe::True},
        {"getKeyboard(bytes(4)) == 0", Probe::True},
        {"(getGraph(1, 2, bytes(4)), true)", Probe::True},
        {"getKeyboard(literal)", Probe::Error},
        {"getGraph(1, 2, literal)", Probe::Error},
        {"loadState(literal)", Probe::Error},
        {"loadState(userdata_ptr(literal))", Probe::Error},
        {"setCursorImage(literal, 0, 0)", Probe::Error},
        {"extensionString(\"vendor\") == \"Quarve Technologies\"", Probe::True},
        {"extensionString(\"nope\") == \"\"", Probe::True},
        {"hasCustomGui() == 0", Probe::True},
        {"getRate() == 48000.0", Probe::True},
        {"getParameter(1, 2)", Probe::Error}, // the mask's count
        {"setParameter(\"a\", 1)", Probe::Error},
        {"(setCursor(13), setModal(true), update(), true)", Probe::True},
        {"(setCursorImage(cursorImage, 1, 2), true)", Probe::True},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe(driver, c.expression), c.expected) << c.expression;

    // Exactly one cursor, one modal call and one cursor image arrived. The image's 3-pixel width
    // and hot y 2 come from cursorImage and setCursorImage's arguments.
    EXPECT_EQ(os.cursors, std::vector<std::int32_t>{13});
    EXPECT_EQ(os.modalCalls, std::vector<bool>{true});
    ASSERT_EQ(os.cursorImages.size(), 1u);
    EXPECT_EQ(os.cursorImages[0].width, 3);
    EXPECT_EQ(os.cursorImages[0].hotY, 2);
    const int updates = os.windowUpdates;
    ASSERT_EQ(probe(driver, "(update(), true)"), Probe::True);
    // Each update() call gives exactly one window update.
    EXPECT_EQ(os.windowUpdates, updates + 1);
}

// Records which callbacks the instrument raised, and whether the parameter lock was free
// while it reported a state load.
struct HostLog {
    // Each pair holds the callback's template Id and the index read from its data, or -1 when
    // there is none.
    std::vector<std::pair<std::int32_t, std::int32_t>> events; // id, index
    PluginInterfaceExt* plugin = nullptr;
    bool lockFree = false;
};

// Id is a template parameter, so each callback kind gets its own function that records which kind
// fired. The first four bytes of data, when present, are read as the parameter index. For a state
// change, the callback also checks from another thread whether the parameter lock can be taken
// within two seconds. It always answers 1.
template <std::int32_t Id>
std::int32_t logCallback(PluginInterface*, void* context, const char*, void* data,
                         std::int32_t size, std::int32_t) {
    auto* log = static_cast<HostLog*>(context);
    std::int32_t index = -1;
    if (data && size >= 4)
        std::memcpy(&index, data, 4);
    log->events.emplace_back(Id, index);
    if (Id == HOST_STATE_CHANGED) {
        PluginInterfaceExt* plugin = log->plugin;
        auto other = std::async(std::launch::async, [plugin] {
            plugin->lockParameters(true);
            plugin->lockParameters(false);
        });
        log->lockFree = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    }
    return 1;
}

TEST(HostNatives, StateRoundTripAndGesturesReachTheHost) {
    EditorDriver driver({.script = "function bytes(n) { var b = cairo_byteptr_create(n); "
                                   "autodelete(b, \"byteptr\"); return b; }"});
    auto& plugin = dynamic_cast<PluginInterfaceExt&>(driver.plugin());
    HostLog log;
    log.plugin = &plugin;
    plugin.setHostCallback(HOST_PARAMETER_CHANGED, logCallback<HOST_PARAMETER_CHANGED>, &log);
    plugin.setHostCallback(HOST_STATE_CHANGED, logCallback<HOST_STATE_CHANGED>, &log);
    plugin.setHostCallback(HOST_BEGIN_EDIT, logCallback<HOST_BEGIN_EDIT>, &log);
    plugin.setHostCallback(HOST_END_EDIT, logCallback<HOST_END_EDIT>, &log);

    std::vector<float> before;
    for (std::int32_t i = 0; i < plugin.getNumParameters(); ++i)
        before.push_back(plugin.getParameter(i));
    // Saved before any change, so loading it later must restore every value in before.
    ASSERT_EQ(probe(driver, "(::saved <- saveState(), cairo_byteptr_size(::saved) > 8)"),
              Probe::True);
    ASSERT_EQ(probe(driver, "(setParameter(2, 0.125), setParameter(5, 0.5), true)"), Probe::True);
    log.events.clear();
    // Loading must restore every parameter, raise exactly one state change, and have the lock free
    // while that callback runs.
    ASSERT_EQ(probe(driver, "loadState(::saved)"), Probe::True);
    for (std::int32_t i = 0; i < plugin.getNumParameters(); ++i)
        EXPECT_EQ(plugin.getParameter(i), before[std::size_t(i)]) << i;
    int stateChanges = 0;
    for (auto& e : log.events)
        stateChanges += e.first == HOST_STATE_CHANGED;
    EXPECT_EQ(stateChanges, 1);
    EXPECT_TRUE(log.lockFree) << "the script's parameter lock is left around setState";

    // A text that does not parse changes nothing and tells the host nothing.
    log.events.clear();
    ASSERT_EQ(probe(driver, "(setParamFromEdit(0, \"abc\"), true)"), Probe::True);
    EXPECT_TRUE(log.events.empty());

    // The host must hear begin, change and end for index 3, in that order and with nothing else.
    ASSERT_EQ(probe(driver, "(automateStart(3), setParameter(3, 0.75), automateEnd(3), true)"),
              Probe::True);
    const std::vector<std::pair<std::int32_t, std::int32_t>> gesture = {
        {HOST_BEGIN_EDIT, 3}, {HOST_PARAMETER_CHANGED, 3}, {HOST_END_EDIT, 3}};
    EXPECT_EQ(log.events, gesture);

    // A state the instrument refuses answers false.
    EXPECT_EQ(probe(driver, "loadState(bytes(3))"), Probe::False);
}

TEST(HostNatives, PresetClassFromScript) {
    const fs::path home =
        fs::temp_directory_path() / ("tinelo-script-presets-" + std::to_string(getpid()));
    // HOME is redirected to a fresh folder and XDG_DATA_HOME is unset, so presets resolve under
    // HOME/.local/share and the test leaves the real user's presets alone.
    fs::create_directories(home / ".local/share");
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    {
        EditorDriver driver({.script =
                                 "zip <- cairo_byteptr_create(4); autodelete(zip, \"byteptr\");"
                                 "presets <- PluginPresets(\"Quarve Tinel\", zip, 4);"});
        // The checks share one preset store and run in order. A save is followed by its listing
        // and loading, then the refusal of two names that climb out of the folder, then a delete
        // that succeeds once and fails the second time.
        const char* checks[] = {
            "presets.userPresets().len() == 0",
            "presets.systemPresets().len() == 0",
            "presets.savePreset(\"Mine\", saveState())",
            "presets.userPresets()[0] == \"Mine\"",
            "cairo_byteptr_size(presets.loadUserPreset(\"Mine\")) > 8",
            "loadState(presets.loadUserPreset(\"Mine\"))",
            "cairo_byteptr_size(presets.loadUserPreset(\"none\")) == 0",
            "!presets.savePreset(\"../Mine\", saveState())",
            "!presets.savePreset(\"a\\\\..\\\\..\\\\b\", saveState())",
            "presets.deletePreset(\"Mine\")",
            "!presets.deletePreset(\"Mine\")",
        };
        for (const char* check : checks)
            EXPECT_EQ(probe(driver, check), Probe::True) << check;
        EXPECT_TRUE(fs::is_directory(home / ".local/share/VstPresets/Quarve Tinel"));
        testing::internal::CaptureStdout();
        // A zip size of 5 for a four-byte buffer, and a save whose data is not a byte pointer,
        // both raise script errors. Their printed reports are captured and dropped.
        EXPECT_EQ(probe(driver, "PluginPresets(\"x\", zip, 5)"), Probe::Error);
        EXPECT_EQ(probe(driver, "presets.savePreset(\"x\", userdata_ptr(presets))"), Probe::Error);
        testing::internal::GetCapturedStdout();
    }
    // Puts HOME back before the temporary folder is removed.
    setenv("HOME", savedHome.c_str(), 1);
    fs::remove_all(home);
}

} // namespace
} // namespace tinelo
