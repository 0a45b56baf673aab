// The instrument's state through the contract: save, load, the default stream,
// keys, skipped records and corrupt streams that must change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "plugin/PluginInterface.h"
#include "plugin/StateBlob.h"

using namespace tinelo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the host callbacks received: each reported parameter change, and a count of state-change
// reports.
struct Calls {
    std::vector<ParameterChange> changes;
    int stateChanged = 0;
};

// Tells the two reports apart by payload size alone: a payload the size of ParameterChange is
// stored as a change, and anything else counts as a state change. It always answers 1.
std::int32_t recordCall(PluginInterface*, void* context, const char*, void* data, std::int32_t size,
                        std::int32_t) {
    Calls& calls = *static_cast<Calls*>(context);
    if (size == sizeof(ParameterChange))
        calls.changes.push_back(*static_cast<ParameterChange*>(data));
    else
        ++calls.stateChanged;
    return 1;
}

class InstrumentState : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = static_cast<PluginInterfaceExt*>(createPlugin());
        // Both callbacks share one recorder and one Calls object.
        plugin->setHostCallback(HOST_PARAMETER_CHANGED, recordCall, &calls);
        plugin->setHostCallback(HOST_STATE_CHANGED, recordCall, &calls);
    }
    void TearDown() override { plugin->release(); }

    // Copies the saved state out, then hands the plugin's buffer back through freeState.
    Bytes save() {
        void* data = nullptr;
        std::int32_t size = plugin->getState(&data);
        Bytes bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        plugin->freeState(data);
        return bytes;
    }

    // Loads from a buffer of exactly the stream's size, so the address sanitizer
    // sees any read past its end.
    bool load(const Bytes& stream) {
        // For an empty stream this is a zero-length allocation, still a valid pointer, so setState
        // sees size 0 rather than null data.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[stream.size()]);
        if (!stream.empty())
            std::memcpy(exact.get(), stream.data(), stream.size());
        return plugin->setState(exact.get(), std::int32_t(stream.size()));
    }

    // The normalised values of all parameters, in index order.
    std::vector<float> values() {
        std::vector<float> v;
        for (std::int32_t i = 0; i < plugin->getNumParameters(); ++i)
            v.push_back(plugin->getParameter(i));
        return v;
    }

    PluginInterfaceExt* plugin = nullptr;
    Calls calls;
};

// Writes the least significant byte first, the same order the default-state test uses to read
// headers.
void appendWord(Bytes& b, std::uint32_t w) {
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(w >> (8 * i)));
}

void appendBytes(Bytes& b, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes)
        b.push_back(byte);
}

// Encodes one parameter record with StateWriter and trims the buffer to writer.length(); 64 bytes
// covers the keys used here.
Bytes param(const char* key, float value) {
    Bytes b(64);
    StateWriter writer(b.data());
    writer.writeParam(key, value);
    b.resize(std::size_t(writer.length()));
    return b;
}

Bytes chunk(const char* name, const Bytes& data) {
    Bytes b(64 + data.size());
    StateWriter writer(b.data());
    writer.writeChunk(name, data.data(), std::int32_t(data.size()));
    b.resize(std::size_t(writer.length()));
    return b;
}

Bytes end() {
    Bytes b;
    appendWord(b, kStateEndWord);
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Values are compared by their bits, so a round trip must reproduce each float exactly.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The 220 bytes are thirteen parameter records plus the 4-byte end word.
TEST_F(InstrumentState, DefaultStateIs220BytesInTableOrder) {
    EXPECT_EQ(220, plugin->getState(nullptr));
    Bytes state = save();
    ASSERT_EQ(220u, state.size());
    const char* ids[] = {"rel1", "rel2", "dgain",    "dcurve",    "vcurve",    "ogain",  "freq",
                         "q",    "room", "roomsize", "revamount", "revlength", "damping"};
    std::size_t pos = 0;
    for (std::int32_t i = 0; i < 13; ++i) {
        std::uint32_t header = std::uint32_t(state[pos]) | std::uint32_t(state[pos + 1]) << 8 |
                               std::uint32_t(state[pos + 2]) << 16 |
                               std::uint32_t(state[pos + 3]) << 24;
        // Every record must have 0x81 as the header's top byte. The low 24 bits give the body
        // length after the header, and the body begins with the NUL-terminated id.
        EXPECT_EQ(0x81u, header >> 24);
        EXPECT_STREQ(ids[i], reinterpret_cast<const char*>(&state[pos + 4]));
        float value;
        // The value is the last four bytes of the body.
        std::memcpy(&value, &state[pos + 4 + (header & 0xFFFFFF) - 4], 4);
        EXPECT_EQ(bits(plugin->getParameterDefault(i)), bits(value)) << ids[i];
        pos += 4 + (header & 0xFFFFFF);
    }
    // Nothing but the end word follows the last record.
    EXPECT_EQ(Bytes({0x00, 0x00, 0x00, 0x80}), Bytes(state.begin() + pos, state.end()));
}

TEST_F(InstrumentState, RoundTripRestoresEveryValueBitForBit) {
    const std::int32_t n = plugin->getNumParameters();
    // Values that do not survive a decimal round trip.
    for (std::int32_t i = 0; i < n; ++i)
        plugin->setParameter(i, 0.1f + 0.0678901f * float(i) + 1e-7f * float(i));
    std::vector<float> saved = values();
    Bytes state = save();

    // Change all but parameter 5; it must not be reported on load.
    for (std::int32_t i = 0; i < n; ++i)
        if (i != 5)
            plugin->setParameter(i, 0.01f * float(i));
    // Clears the earlier reports, so that only the load's own reports are counted.
    calls = {};

    ASSERT_TRUE(load(state));
    std::vector<float> restored = values();
    for (std::int32_t i = 0; i < n; ++i)
        EXPECT_EQ(bits(saved[i]), bits(restored[i])) << i;
    // Parameter 5 already holds its saved value, so the load reports only the other n − 1.
    ASSERT_EQ(std::size_t(n - 1), calls.changes.size());
    for (const ParameterChange& c : calls.changes) {
        EXPECT_NE(5, c.index);
        EXPECT_EQ(bits(saved[c.index]), bits(c.value));
    }
    EXPECT_EQ(1, calls.stateChanged);
}

TEST_F(InstrumentState, IndexAndIdKeysUnknownKeysAndSkippedRecords) {
    Bytes skipped;
    // A record with top byte 0x83 and a 9-byte body, which the loader must step over.
    appendWord(skipped, 0x83000009u);
    skipped.insert(skipped.end(), 9, 0xAB);
    Bytes stream =
        join({param("#7", 0.25f), param("nosuchkey", 0.5f), skipped, param("revamount", 0.75f),
              chunk("unanswered", {1, 2, 3}), param("damping", 0.125f), param("#13", 0.5f), end()});
    ASSERT_TRUE(load(stream));
    EXPECT_EQ(0.25f, plugin->getParameter(7));
    EXPECT_EQ(0.75f, plugin->getParameter(10));
    EXPECT_EQ(0.125f, plugin->getParameter(12));
    // Each of the three applied values differs from its default, so each one is reported.
    EXPECT_EQ(3u, calls.changes.size());
    EXPECT_EQ(1, calls.stateChanged);
}

// Chunks go to extension for reading only; one named like an answered request
// ("vendor", "vstuid") must not get the answer written over the caller's stream.
TEST_F(InstrumentState, ChunksNamedLikeRequestsLeaveTheStreamUntouched) {
    const Bytes stream = join({chunk("vendor", Bytes(24, 0xAB)), chunk("vstuid", Bytes(4, 0xCD)),
                               param("q", 0.5f), end()});
    Bytes loaded = stream;
    // Loads straight from this buffer rather than a copy, so any write into it shows in the
    // comparison below.
    ASSERT_TRUE(plugin->setState(loaded.data(), std::int32_t(loaded.size())));
    EXPECT_EQ(stream, loaded);
    EXPECT_EQ(0.5f, plugin->getParameter(7));
}

TEST_F(InstrumentState, EndWordAloneLoadsNothing) {
    std::vector<float> before = values();
    EXPECT_TRUE(load(end()));
    EXPECT_EQ(before, values());
    EXPECT_TRUE(calls.changes.empty());
    EXPECT_EQ(1, calls.stateChanged);
}

TEST_F(InstrumentState, NothingToLoadAnswersFalseButReportsTheLoad) {
    // Null data or zero size loads nothing and answers false, yet each call is still reported as a
    // state change, which makes 2.
    EXPECT_FALSE(plugin->setState(nullptr, 220));
    Bytes state = save();
    EXPECT_FALSE(plugin->setState(state.data(), 0));
    EXPECT_EQ(2, calls.stateChanged);
    EXPECT_TRUE(calls.changes.empty());
}

TEST_F(InstrumentState, CorruptStreamsChangeNothing) {
    // Every corrupt stream starts with a well-formed "rel1" record at 0.5. Unchanged values
    // afterwards show that a load applies nothing unless the whole stream reads.
    Bytes good = param("rel1", 0.5f);
    Bytes noKeyNul;
    // Body length 8 holds exactly "roomsize", leaving no room for a NUL or a float.
    appendWord(noKeyNul, 0x81000008u);
    for (char c : std::string("roomsize"))
        noKeyNul.push_back(std::uint8_t(c));
    Bytes shortBody;
    // A two-byte body holding only the key "q" and its NUL, with no float.
    appendWord(shortBody, 0x81000002u);
    appendBytes(shortBody, {'q', 0});
    Bytes negativeChunk;
    appendWord(negativeChunk, 0x82000006u);
    appendBytes(negativeChunk, {'n', 'a', 'm', 'e', 0, 0});
    Bytes longBody;
    // The header claims a 1024-byte body, but only four bytes follow.
    appendWord(longBody, 0x81000400u);
    appendBytes(longBody, {'q', 0, 0, 0});

    const struct {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"missing end word", join({good, param("q", 0.9f)})},
        {"half an end word", join({good, Bytes{0x00, 0x00}})},
        {"key without NUL", join({good, noKeyNul, end()})},
        {"body shorter than its float", join({good, shortBody, end()})},
        {"chunk length negative", join({good, negativeChunk, end()})},
        {"body past the end", join({good, longBody, end()})},
    };
    for (const auto& c : cases) {
        calls = {};
        std::vector<float> before = values();
        EXPECT_FALSE(load(c.stream)) << c.what;
        EXPECT_EQ(before, values()) << c.what;
        EXPECT_TRUE(calls.changes.empty()) << c.what;
        // A refused load still reports one state change.
        EXPECT_EQ(1, calls.stateChanged) << c.what;
    }
}

} // namespace
