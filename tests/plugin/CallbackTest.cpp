// Host callbacks, extensions, time info and the destruction notice.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestEngine.h"
#include "plugin/StateBlob.h"

using namespace tinelo;

namespace {

// Records one callback invocation. The key is copied because its pointer is only good during the
// call, and keyNull tells a null key apart from an empty one.
struct Call {
    PluginInterface* plugin;
    void* context;
    std::string key;
    bool keyNull;
    void* data;
    std::int32_t size;
    std::int32_t flags;
    // Shows whether the probed region was free at the moment of the call, meaning the plugin did
    // not hold it while calling out.
    bool callbackLockFree;
};

// The result is what record hands back to the plugin; callbackLock is the region to probe, and
// nullptr skips the probe.
struct Recorder {
    std::vector<Call> calls;
    std::int32_t result = 1;
    CriticalRegion* callbackLock = nullptr;
};

std::int32_t record(PluginInterface* plugin, void* context, const char* key, void* data,
                    std::int32_t size, std::int32_t flags) {
    auto* recorder = static_cast<Recorder*>(context);
    // With no region to probe, the call counts as lock-free.
    const bool lockFree = !recorder->callbackLock || isFreeForOthers(*recorder->callbackLock);
    recorder->calls.push_back(
        {plugin, context, key ? key : "", key == nullptr, data, size, flags, lockFree});
    return recorder->result;
}

// Returns a distinct value, 7, so a test can tell which of two registered functions answered.
std::int32_t other(PluginInterface*, void*, const char*, void*, std::int32_t, std::int32_t) {
    return 7;
}

class CallbackTest : public ::testing::Test {
protected:
    std::unique_ptr<TestPlugin> plugin = std::make_unique<TestPlugin>();
    Recorder recorder;
};

TEST_F(CallbackTest, CallHostReachesTheRegisteredFunctionWithNoLockHeld) {
    // Before anything is registered, callHost returns 0.
    EXPECT_EQ(plugin->callHost(HOST_PARAMETER_CHANGED, nullptr, nullptr, 0, 0), 0);

    recorder.callbackLock = &plugin->callbackLock;
    recorder.result = 1;
    plugin->setHostCallback(HOST_PARAMETER_CHANGED, record, &recorder);
    // These lookups by id 1 pass only because HOST_PARAMETER_CHANGED is 1.
    EXPECT_EQ(plugin->getHostCallback(1), &record);
    EXPECT_EQ(plugin->getHostCallbackContext(1), &recorder);

    int payload = 0;
    EXPECT_EQ(plugin->callHost(1, "k", &payload, 4, 5), 1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    const Call& call = recorder.calls[0];
    EXPECT_EQ(call.plugin, static_cast<PluginInterface*>(plugin.get()));
    EXPECT_EQ(call.context, &recorder);
    EXPECT_EQ(call.key, "k");
    EXPECT_EQ(call.data, &payload);
    EXPECT_EQ(call.size, 4);
    EXPECT_EQ(call.flags, 5);
    // The callback region is not held while the host function runs, so a callback could call back
    // into the plugin.
    EXPECT_TRUE(call.callbackLockFree);

    plugin->setHostCallback(1, nullptr, &recorder); // NULL clears the entry
    EXPECT_EQ(plugin->getHostCallback(1), nullptr);
    EXPECT_EQ(plugin->getHostCallbackContext(1), nullptr);
    EXPECT_EQ(plugin->callHost(1, nullptr, nullptr, 0, 0), 0);
}

// Ids 0–15 and 10000–10015 each index a table. The ids just outside them (−1, 16, 9999, 10016) are
// ignored on set, read back as null and answer 0.
TEST_F(CallbackTest, TwoTablesAndIdsOutsideThem) {
    plugin->setHostCallback(10003, record, &recorder);
    plugin->setHostCallback(3, other, nullptr);
    EXPECT_EQ(plugin->getHostCallback(10003), &record);
    EXPECT_EQ(plugin->getHostCallback(3), &other);
    EXPECT_EQ(plugin->callHost(3, nullptr, nullptr, 0, 0), 7);

    for (std::int32_t id : {-1, 16, 9999, 10016}) {
        plugin->setHostCallback(id, other, nullptr);
        EXPECT_EQ(plugin->getHostCallback(id), nullptr) << id;
        EXPECT_EQ(plugin->getHostCallbackContext(id), nullptr) << id;
        EXPECT_EQ(plugin->callHost(id, nullptr, nullptr, 0, 0), 0) << id;
    }
    EXPECT_EQ(plugin->getHostCallback(0), nullptr);
    EXPECT_EQ(plugin->getHostCallback(15), nullptr);
    EXPECT_EQ(plugin->getHostCallback(10015), nullptr);
}

TEST_F(CallbackTest, TimeInfoComesFromTheHost) {
    TimeInfo info;
    // The 0xAB pattern shows that a failed getTimeInfo leaves every byte of the caller's struct
    // unchanged.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_FALSE(plugin->getTimeInfo(&info));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&info);
    for (std::size_t i = 0; i < sizeof info; ++i)
        ASSERT_EQ(bytes[i], 0xAB);
    EXPECT_FALSE(plugin->getTimeInfo(nullptr));

    // Answers only a request with an empty key, size 112 and EXT_WRITE, so the success below shows
    // that getTimeInfo sends exactly that request.
    auto fill = [](PluginInterface*, void*, const char* key, void* data, std::int32_t size,
                   std::int32_t flags) -> std::int32_t {
        if (!key || key[0] != '\0' || size != 112 || flags != EXT_WRITE)
            return 0;
        static_cast<TimeInfo*>(data)->tempo = 133.0;
        return 1;
    };
    plugin->setHostCallback(HOST_GET_TIME_INFO, fill, nullptr);
    EXPECT_TRUE(plugin->getTimeInfo(&info));
    EXPECT_EQ(info.tempo, 133.0);
}

// The notice must come once, carry the plugin's name with no data, arrive after deactivation, and
// arrive with the callback region free.
TEST(Destruction, NoticeRaisedOnceWithTheNameAfterDeactivation) {
    struct Notice {
        Recorder recorder;
        bool activeDuringNotice = true;
    } notice;
    auto* plugin = new TestPlugin;
    notice.recorder.callbackLock = &plugin->callbackLock;
    plugin->setHostCallback(
        HOST_PLUGIN_DESTROYED,
        [](PluginInterface* p, void* context, const char* key, void* data, std::int32_t size,
           std::int32_t flags) {
            auto* n = static_cast<Notice*>(context);
            // Captures isActive() during the notice, so the test can show the plugin was already
            // deactivated.
            n->activeDuringNotice = p->isActive();
            return record(p, &n->recorder, key, data, size, flags);
        },
        &notice);
    // Resumed first, so that release has to deactivate the plugin before it sends the notice.
    plugin->resume();
    plugin->release();

    const auto& calls = notice.recorder.calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].key, "Test Engine");
    EXPECT_EQ(calls[0].data, nullptr);
    EXPECT_EQ(calls[0].size, 0);
    EXPECT_EQ(calls[0].flags, 0);
    EXPECT_TRUE(calls[0].callbackLockFree);
    EXPECT_FALSE(notice.activeDuringNotice);
}

TEST(Destruction, ReleaseOfTheFactoryObject) {
    Recorder recorder;
    // The factory object sends the same destruction notice, under its own name.
    PluginInterface* plugin = createPlugin();
    plugin->setHostCallback(HOST_PLUGIN_DESTROYED, record, &recorder);
    plugin->resume();
    plugin->release();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].key, "Quarve Tinelo");
    // releasePlugin accepts nullptr and does nothing with it.
    releasePlugin(nullptr); // release on no object does nothing
}

// A load reports each changed value while it holds its state region and the parameter
// region (never the processing or callback region), and reports the load itself after
// leaving them all.
TEST(StateCallbacks, LocksHeldWhileALoadReports) {
    // Records, for each report, which of the four regions was held while it was made.
    struct Held {
        std::int32_t id;
        bool setState, parameters, process, callbacks;
    };
    struct Probe {
        TestPlugin plugin;
        std::vector<Held> held;
    } probe;
    // The two kinds of report are told apart by their flags: EXT_READ | EXT_NOTIFY marks a
    // parameter change, and any other flags mark a state change.
    auto note = [](PluginInterface*, void* context, const char*, void*, std::int32_t,
                   std::int32_t flags) -> std::int32_t {
        auto* p = static_cast<Probe*>(context);
        p->held.push_back(
            {flags == (EXT_READ | EXT_NOTIFY) ? HOST_PARAMETER_CHANGED : HOST_STATE_CHANGED,
             !isFreeForOthers(p->plugin.setStateLock), !isFreeForOthers(p->plugin.parameterLock),
             !isFreeForOthers(p->plugin.processLock), !isFreeForOthers(p->plugin.callbackLock)});
        return 1;
    };
    ASSERT_EQ(probe.plugin.registerParameter(&probe.plugin.gain, "gain", "Gain", nullptr, 0, 1, 1),
              0);
    probe.plugin.resume();
    probe.plugin.setHostCallback(HOST_PARAMETER_CHANGED, note, &probe);
    probe.plugin.setHostCallback(HOST_STATE_CHANGED, note, &probe);

    // The writer fills the fixed buffer with one gain entry and an end marker, and length() gives
    // the bytes used for setState.
    std::uint8_t stream[32];
    StateWriter writer(stream);
    writer.writeParam("gain", 0.75f);
    writer.writeEnd();
    ASSERT_TRUE(probe.plugin.setState(stream, writer.length()));

    // One load gives exactly two reports: first the gain change, made under the state and
    // parameter regions, then the load itself, made with every region free.
    ASSERT_EQ(probe.held.size(), 2u);
    const Held& change = probe.held[0];
    EXPECT_EQ(change.id, HOST_PARAMETER_CHANGED);
    EXPECT_TRUE(change.setState && change.parameters);
    EXPECT_FALSE(change.process || change.callbacks);
    const Held& loaded = probe.held[1];
    EXPECT_EQ(loaded.id, HOST_STATE_CHANGED);
    EXPECT_FALSE(loaded.setState || loaded.parameters || loaded.process || loaded.callbacks);
}

// ---- Extensions

TEST(Extension, InstrumentAnswers) {
    // releasePlugin is the deleter, so the factory object is released however the test exits.
    std::unique_ptr<PluginInterface, void (*)(PluginInterface*)> plugin(createPlugin(),
                                                                        releasePlugin);
    // The vendor answer is 19 characters plus its terminator, 20 bytes. Buffer sizes 20 and 256
    // are accepted; 19, 16 and −1 are refused.
    struct Case {
        const char* name;
        std::int32_t size;
        std::int32_t flags;
        std::int32_t answer;
        const char* written; // bytes expected at the buffer start, or nullptr for untouched
        std::int32_t writtenLength;
    } cases[] = {
        {"vstuid", 4, EXT_WRITE, 1, "7TVQ", 4},
        {"vendor", 256, EXT_WRITE, 1, "Quarve Technologies", 20},
        {"vendor", 20, EXT_WRITE, 1, "Quarve Technologies", 20},
        {"hoststr", 32, EXT_READ, 0, nullptr, 0},
        // Without EXT_WRITE the buffer is the caller's input: never written.
        {"vendor", 256, EXT_READ, 0, nullptr, 0},
        {"vstuid", 4, EXT_READ | EXT_LOCK_STATE, 0, nullptr, 0},
        {"Vendor", 256, EXT_WRITE, 0, nullptr, 0},
        {"vendorx", 256, EXT_WRITE, 0, nullptr, 0},
        {nullptr, 256, EXT_WRITE, 0, nullptr, 0},
        // Buffers shorter than the answer are refused and left untouched.
        {"vstuid", 3, EXT_WRITE, 0, nullptr, 0},
        {"vendor", 16, EXT_WRITE, 0, nullptr, 0},
        {"vendor", 19, EXT_WRITE, 0, nullptr, 0},
        {"vendor", -1, EXT_WRITE, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        unsigned char buffer[300];
        // The 0xEE fill and the copy kept in before show every byte the call did or did not touch.
        // For "hoststr", the buffer starts with "Host" as the caller's input.
        std::memset(buffer, 0xEE, sizeof buffer);
        if (c.name && std::strcmp(c.name, "hoststr") == 0)
            std::strcpy(reinterpret_cast<char*>(buffer), "Host");
        unsigned char before[300];
        std::memcpy(before, buffer, sizeof buffer);
        const std::string label =
            std::string(c.name ? c.name : "(null)") + "/" + std::to_string(c.size);

        EXPECT_EQ(plugin->extension(c.name, buffer, c.size, c.flags), c.answer) << label;
        // Only the first writtenLength bytes may change; everything after them must still match
        // the copy.
        const std::int32_t changedFrom = c.written ? c.writtenLength : 0;
        if (c.written) {
            EXPECT_EQ(std::memcmp(buffer, c.written, c.writtenLength), 0) << label;
        }
        EXPECT_EQ(
            std::memcmp(buffer + changedFrom, before + changedFrom, sizeof buffer - changedFrom), 0)
            << label;
    }
    // A null buffer is refused even when the stated size would be big enough.
    EXPECT_EQ(plugin->extension("vstuid", nullptr, 4, EXT_WRITE), 0);
}

TEST(Extension, BufferWithoutFlagsWarnsAndIsDropped) {
    std::unique_ptr<PluginInterface, void (*)(PluginInterface*)> plugin(createPlugin(),
                                                                        releasePlugin);
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);

    // Captures stderr so the exact warning text can be compared.
    testing::internal::CaptureStderr();
    EXPECT_EQ(plugin->extension("meter", buffer, 4, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: extension 'meter' called with a non-empty buffer and no EXT_READ/WRITE "
              "flag hints.\n");

    // Even an answered name gets no buffer without a flag hint.
    testing::internal::CaptureStderr();
    // EXT_LOCK_PROCESS gives no read or write hint, so the buffer is dropped and left unwritten.
    EXPECT_EQ(plugin->extension("vendor", buffer, 256, EXT_LOCK_PROCESS), 0);
    EXPECT_EQ(buffer[0], 'x');
    // Discards this capture only so that the next one starts empty.
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    // A nonzero size with no flags warns even when the buffer is null, and a null name is shown as
    // <null>.
    EXPECT_EQ(plugin->extension(nullptr, nullptr, 8, 0), 0);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("extension '<null>'"), std::string::npos);

    testing::internal::CaptureStderr();
    // No buffer and a size of 0 make no warning.
    EXPECT_EQ(plugin->extension("meter", nullptr, 0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Extension, LockFlagsHoldTheirRegionsAroundTheRequest) {
    TestPlugin plugin;
    struct Seen {
        bool processHeld, stateHeld;
    };
    std::vector<Seen> seen;
    // The hook runs inside extension(), so it sees which regions are held around the request
    // itself.
    plugin.onExtension = [&](const char*, void*, std::int32_t) {
        seen.push_back(
            {!isFreeForOthers(plugin.processLock), !isFreeForOthers(plugin.setStateLock)});
        return 1;
    };
    EXPECT_EQ(plugin.extension("a", nullptr, 0, EXT_LOCK_PROCESS), 1);
    EXPECT_EQ(plugin.extension("b", nullptr, 0, EXT_LOCK_STATE), 1);
    EXPECT_EQ(plugin.extension("c", nullptr, 0, EXT_LOCK_STATE | EXT_LOCK_PROCESS), 1);
    EXPECT_EQ(plugin.extension("d", nullptr, 0, 0), 1);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].processHeld && !seen[0].stateHeld);
    EXPECT_TRUE(!seen[1].processHeld && seen[1].stateHeld);
    EXPECT_TRUE(seen[2].processHeld && seen[2].stateHeld);
    EXPECT_TRUE(!seen[3].processHeld && !seen[3].stateHeld);
    // Both are left afterwards.
    EXPECT_TRUE(isFreeForOthers(plugin.processLock));
    EXPECT_TRUE(isFreeForOthers(plugin.setStateLock));
}

} // namespace
