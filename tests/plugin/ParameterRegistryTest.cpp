// The parameter registry: registration, setters, flush, bindings, changed list, texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "TestEngine.h"
#include "plugin/ParameterConverters.h"

using namespace tinelo;

namespace {

// A unit converter of our own: plain = min + (max - min) x^2, shown with the unit "u".
float squareToPlain(float x, float min, float max, float) {
    // Converts a 0..1 value to plain on a squared curve. For example, x = 0.5 on 0..100 gives 25.
    return min + (max - min) * x * x;
}
float squareFromPlain(float p, float min, float max, float) {
    // For example, a plain 25 of 0..100 gives q = 0.25 and a result of 0.5.
    const float q = (p - min) / (max - min);
    // A q at or below zero gives 0, and so does a NaN q, because the comparison fails.
    return q > 0.0f ? std::sqrt(q) : 0.0f;
}

// Mode 0 writes the display text with its unit, mode 1 the bare edit text, and mode 2 parses text
// back into a 0..1 value. Modes 3 and 4 copy the map functions into text. Null pointers or any
// other mode return 0.
std::int32_t squareConverter(float* value, char* text, std::int32_t mode, float min, float max,
                             float skew) {
    if (!value || !text)
        return 0;
    switch (mode) {
    case 0: std::sprintf(text, "%.2f u", squareToPlain(*value, min, max, skew)); return 1;
    case 1: std::sprintf(text, "%.2f", squareToPlain(*value, min, max, skew)); return 1;
    case 2: {
        char* end = nullptr;
        const float plain = std::strtof(text, &end);
        // No characters were parsed, so the value is left untouched and 0 is returned.
        if (end == text)
            return 0;
        *value = squareFromPlain(plain, min, max, skew);
        return 1;
    }
    case 3: {
        ParameterMap map = squareToPlain;
        // text serves as raw storage for the function pointer, so it must hold at least
        // sizeof(ParameterMap) bytes.
        std::memcpy(text, &map, sizeof map);
        return 1;
    }
    case 4: {
        ParameterMap map = squareFromPlain;
        std::memcpy(text, &map, sizeof map);
        return 1;
    }
    default: return 0;
    }
}

struct Changes {
    std::vector<ParameterChange> seen;
    std::int32_t badCalls = 0;
};

// Any call with a non-null key, a size other than 8 or flags other than 5 counts as bad. The
// record is still copied, so seen shows every call.
std::int32_t onChange(PluginInterface*, void* context, const char* key, void* data,
                      std::int32_t size, std::int32_t flags) {
    auto* changes = static_cast<Changes*>(context);
    if (key || size != 8 || flags != 5)
        ++changes->badCalls;
    changes->seen.push_back(*static_cast<ParameterChange*>(data));
    return 1;
}

class RegistryTest : public ::testing::Test {
protected:
    // Fields are set to 25 first, because registration derives each normalised value from its
    // field. Registration must return indices 0 to 3 in order, even though the id "gain" appears
    // twice.
    void SetUp() override {
        // Four parameters: 0 and 1 with the square converter (range 0..100), 2 plain, 3 square.
        for (int i = 0; i < 4; ++i)
            fields[i] = 25.0f;
        for (int i = 0; i < 4; ++i) {
            const bool plain = (i == 2);
            ASSERT_EQ(plugin->registerParameter(&fields[i], ids[i], names[i],
                                                plain ? nullptr : squareConverter, 0.0f, 100.0f,
                                                1.0f),
                      i);
        }
        plugin->setHostCallback(HOST_PARAMETER_CHANGED, onChange, &changes);
    }

    // Copies exactly getNumChangedParameters entries starting at the returned pointer.
    std::vector<std::int32_t> changedList() {
        const std::int32_t* list = plugin->getChangedParameters();
        return {list, list + plugin->getNumChangedParameters()};
    }

    std::unique_ptr<TestPlugin> plugin = std::make_unique<TestPlugin>();
    float fields[4];
    const char* ids[4] = {"gain", "tone", "lin", "gain"};
    const char* names[4] = {"Gain", "Tone", "Linear", "Gain Again"};
    Changes changes;
};

TEST_F(RegistryTest, RegistrationDerivesNormalisedValuesFromTheFields) {
    EXPECT_EQ(plugin->getNumParameters(), 4);
    EXPECT_STREQ(plugin->getParameterName(1), "Tone");
    EXPECT_STREQ(plugin->getParameterId(2), "lin");
    // A plain 25 of 0..100 is 0.5 through the square map and 0.25 through the linear one.
    EXPECT_FLOAT_EQ(plugin->getParameter(0), 0.5f);
    EXPECT_FLOAT_EQ(plugin->getParameter(2), 0.25f);
    EXPECT_FLOAT_EQ(plugin->getParameterDefault(0), 0.5f);
    EXPECT_EQ(fields[0], 25.0f); // self-bound: the field keeps its plain value

    // The duplicate "gain" resolves to index 0. Lookup is case-sensitive, and null finds nothing.
    EXPECT_EQ(plugin->findParameterById("gain"), 0); // the lowest index wins
    EXPECT_EQ(plugin->findParameterById("Gain"), -1);
    EXPECT_EQ(plugin->findParameterById(nullptr), -1);
    EXPECT_EQ(plugin->findParameterByStorage(&fields[3]), 3);
    // Storage that was never registered finds -1.
    EXPECT_EQ(plugin->findParameterByStorage(&plugin->gain), -1);

    // Both -1 and one past the last index answer nullptr or 0.
    for (std::int32_t bad : {-1, 4}) {
        EXPECT_EQ(plugin->getParameterName(bad), nullptr);
        EXPECT_EQ(plugin->getParameterId(bad), nullptr);
        EXPECT_EQ(plugin->getParameter(bad), 0.0f);
        EXPECT_EQ(plugin->getParameterDefault(bad), 0.0f);
    }

    // A null id and name come back as empty texts, not null.
    float unnamed = 0.0f;
    const std::int32_t index =
        plugin->registerParameter(&unnamed, nullptr, nullptr, nullptr, 0, 1, 1);
    EXPECT_STREQ(plugin->getParameterId(index), "");
    EXPECT_STREQ(plugin->getParameterName(index), "");
}

// The 4 registered in SetUp and 28 more fill 32 slots. Each of the remaining 12 returns -1.
TEST_F(RegistryTest, RegistryHoldsThirtyTwoParameters) {
    std::vector<float> more(40, 0.0f);
    std::int32_t last = 0;
    for (std::size_t i = 0; i < more.size(); ++i)
        last = plugin->registerParameter(&more[i], "x", "x", nullptr, 0, 1, 1);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(plugin->getNumParameters(), 32);
}

// Parameter 0 already holds 0.5. NaN is ignored, and indices 7 and -1 are out of range. None of
// these reaches the callback or the changed list.
TEST_F(RegistryTest, SettingTheSameValueIsNoChange) {
    plugin->setParameter(0, 0.5f);
    plugin->setParameter(0, std::numeric_limits<float>::quiet_NaN());
    plugin->setParameter(7, 0.3f);
    plugin->setParameter(-1, 0.3f);
    EXPECT_TRUE(changes.seen.empty());
    EXPECT_EQ(plugin->getNumChangedParameters(), 0);
    EXPECT_FALSE(plugin->getParameter(0) != 0.5f);
}

// Index 3 changes twice but keeps its first position in the list. The callback still fires once
// for every change.
TEST_F(RegistryTest, ChangedListKeepsFirstChangeOrder) {
    plugin->setParameter(3, 0.1f);
    plugin->setParameter(3, 0.2f);
    plugin->setParameter(1, 0.9f);
    EXPECT_EQ(changedList(), (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(plugin->getChangedParameter(0), 3); // the atomic read of one entry
    EXPECT_EQ(plugin->getChangedParameter(1), 1);
    EXPECT_EQ(plugin->getChangedParameter(2), -1);
    EXPECT_EQ(plugin->getChangedParameter(-1), -1);
    ASSERT_EQ(changes.seen.size(), 3u);
    EXPECT_EQ(changes.seen[0].index, 3);
    EXPECT_FLOAT_EQ(changes.seen[0].value, 0.1f);
    EXPECT_FLOAT_EQ(changes.seen[1].value, 0.2f);
    EXPECT_EQ(changes.seen[2].index, 1);
    EXPECT_EQ(changes.badCalls, 0);

    const std::int32_t* list = plugin->getChangedParameters();
    plugin->clearChangedParameters();
    EXPECT_EQ(plugin->getNumChangedParameters(), 0);
    plugin->setParameter(1, 0.8f);
    EXPECT_EQ(changedList(), std::vector<std::int32_t>{1});
    EXPECT_EQ(plugin->getChangedParameters(), list); // the pointer stays valid
}

// The counter is bound to parameter 0's field and moves only at the flush. At that point the field
// becomes 0.7² × 100 = 49.
TEST_F(RegistryTest, EngineFieldsChangeOnlyAtTheFlush) {
    plugin->bindParameterCounter(&fields[0], &plugin->counter);
    plugin->setParameter(0, 0.2f);
    plugin->setParameter(0, 0.7f);
    EXPECT_FLOAT_EQ(plugin->getParameter(0), 0.7f);
    EXPECT_EQ(fields[0], 25.0f);
    EXPECT_EQ(plugin->counter, 0);

    plugin->flushParameterChanges();
    EXPECT_FLOAT_EQ(fields[0], squareToPlain(0.7f, 0, 100, 1));
    EXPECT_EQ(plugin->counter, 1);
    plugin->flushParameterChanges(); // nothing pending
    EXPECT_EQ(plugin->counter, 1);

    // Back and forth before a flush: the field does not really change, so no bump.
    plugin->setParameter(0, 0.1f);
    plugin->setParameter(0, 0.7f);
    plugin->flushParameterChanges();
    EXPECT_EQ(plugin->counter, 1);
}

// The parameter is linear: 0.5 on 0..100 reaches the field as 50 during process, before any
// rendering.
TEST_F(RegistryTest, ProcessedBlockFlushesFirst) {
    plugin->resume();
    plugin->setParameter(2, 0.5f);
    float left[4], right[4];
    float* outputs[] = {left, right};
    plugin->process(-1, nullptr, outputs, 1, 4);
    EXPECT_FLOAT_EQ(fields[2], 50.0f);
}

// The host hears the value that is kept. Anything above 1 becomes 1, below 0 becomes 0, and NaN
// falls back to the default of 0.25.
TEST_F(RegistryTest, ValuesAreLimitedToTheUnitRangeWhereTheyComeIn) {
    // Parameter 2 maps 0..1 linearly onto 0..100; its default is 0.25. Each value is set
    // after 0.5, so that every case is a change that the host hears about.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        float stored;
    };
    const Case cases[] = {{1.5f, 1.0f},   {std::nextafter(1.0f, 2.0f), 1.0f},
                          {1e30f, 1.0f},  {kInf, 1.0f},
                          {-1e-7f, 0.0f}, {-1.0f, 0.0f},
                          {-kInf, 0.0f},  {std::numeric_limits<float>::quiet_NaN(), 0.25f}};
    for (const Case& c : cases) {
        plugin->setParameter(2, 0.5f);
        changes.seen.clear();
        plugin->setParameter(2, c.value);
        EXPECT_EQ(plugin->getParameter(2), c.stored) << c.value;
        ASSERT_EQ(changes.seen.size(), 1u) << c.value;
        EXPECT_EQ(changes.seen[0].value, c.stored) << c.value; // the host hears what is kept
        plugin->flushParameterChanges();
        EXPECT_FLOAT_EQ(fields[2], 100.0f * c.stored) << c.value;
    }
}

TEST_F(RegistryTest, MirrorBindings) {
    // Unbinding: the field takes the normalised value.
    EXPECT_EQ(plugin->unbindParameterMirror(&fields[2]), 2);
    EXPECT_FLOAT_EQ(fields[2], 0.25f);
    plugin->setParameter(2, 0.75f);
    plugin->flushParameterChanges();
    EXPECT_FLOAT_EQ(fields[2], 0.75f);

    // A mirror elsewhere gets the plain value; the storage keeps the normalised one.
    float mirror = 0.0f;
    EXPECT_EQ(plugin->bindParameterMirror(&fields[2], &mirror), 2);
    EXPECT_FLOAT_EQ(mirror, 75.0f);
    EXPECT_EQ(plugin->bindParameterCounter(&mirror, &plugin->counter), 2);
    plugin->setParameter(2, 0.5f);
    plugin->flushParameterChanges();
    EXPECT_FLOAT_EQ(fields[2], 0.5f);
    EXPECT_FLOAT_EQ(mirror, 50.0f);
    EXPECT_EQ(plugin->counter, 1);

    float stranger = 0.0f;
    EXPECT_EQ(plugin->bindParameterMirror(&stranger, &mirror), -1);
    EXPECT_EQ(plugin->bindParameterCounter(&stranger, &plugin->counter), -1);
}

// Changing a binding flushes the pending value first.
TEST_F(RegistryTest, BindingFlushesAPendingValueFirst) {
    plugin->setParameter(2, 0.5f);
    EXPECT_EQ(plugin->unbindParameterMirror(&fields[2]), 2);
    // The pending 0.5 reached the field as plain 50, then came back normalised.
    EXPECT_FLOAT_EQ(fields[2], 0.5f);
}

// Display and edit text come from converter modes 0 and 1: 0.5² × 100 gives 25. Parameter 2 has no
// converter and shows 50 with three decimals. An invalid index empties the text, and a null text
// pointer is tolerated.
TEST_F(RegistryTest, TextsGoThroughTheConverter) {
    char text[64];
    std::strcpy(text, "stale");
    plugin->getParameterDisplay(0, text, 0.5f);
    EXPECT_STREQ(text, "25.00 u");
    plugin->getParameterEditText(0, text, 1.0f);
    EXPECT_STREQ(text, "100.00");
    plugin->getParameterDisplay(2, text, 0.5f); // registered without a converter
    EXPECT_STREQ(text, "50.000");

    std::strcpy(text, "stale");
    plugin->getParameterDisplay(4, text, 0.5f);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "stale");
    plugin->getParameterEditText(-1, text, 0.5f);
    EXPECT_STREQ(text, "");
    plugin->getParameterDisplay(0, nullptr, 0.5f);

    // Parsing "25" through the square map gives sqrt(0.25) = 0.5. Failed parsing, a null text or a
    // bad index yield -1.
    EXPECT_FLOAT_EQ(plugin->parseParameter(0, "25"), 0.5f);
    EXPECT_FLOAT_EQ(plugin->parseParameter(2, "75"), 0.75f);
    EXPECT_EQ(plugin->parseParameter(0, "loud"), -1.0f);
    EXPECT_EQ(plugin->parseParameter(0, nullptr), -1.0f);
    EXPECT_EQ(plugin->parseParameter(-1, "25"), -1.0f);
    EXPECT_EQ(plugin->parseParameter(4, "25"), -1.0f);
    EXPECT_FLOAT_EQ(plugin->getParameter(0), 0.5f); // parsing sets nothing
}

// The default stays at what was derived during registration, 0.5, however the value changes later.
TEST_F(RegistryTest, DefaultIgnoresTheCurrentValue) {
    plugin->setParameter(1, 0.9f);
    plugin->flushParameterChanges();
    EXPECT_FLOAT_EQ(plugin->getParameterDefault(1), 0.5f);
}

// Locks are counted: the region becomes free again only after as many unlocks as locks.
TEST_F(RegistryTest, LockParametersHoldsTheParameterRegion) {
    plugin->lockParameters(true);
    plugin->lockParameters(true); // re-entrant for the editor's nested calls
    EXPECT_FALSE(isFreeForOthers(plugin->parameterLock));
    plugin->lockParameters(false);
    EXPECT_FALSE(isFreeForOthers(plugin->parameterLock));
    plugin->lockParameters(false);
    EXPECT_TRUE(isFreeForOthers(plugin->parameterLock));
}

// convertPlain prints three decimals, parses in mode 2, and returns 0 for mode 5 or a null
// pointer. mapLinearInverse returns 0 for an empty range (min equal to max) or for NaN, and clamps
// 3 on 0..1 to 1.
TEST(PlainConverter, TextsAndMaps) {
    char text[64];
    float v = 0.5f;
    EXPECT_EQ(convertPlain(&v, text, 0, 0.0f, 1.0f, 1.0f), 1);
    EXPECT_STREQ(text, "0.500");
    std::strcpy(text, "0.25");
    EXPECT_EQ(convertPlain(&v, text, 2, 0.0f, 1.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_EQ(convertPlain(&v, text, 5, 0.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(convertPlain(nullptr, text, 0, 0.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(convertPlain(&v, nullptr, 0, 0.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(mapLinearInverse(5.0f, 2.0f, 2.0f, 1.0f), 0.0f);
    EXPECT_EQ(mapLinearInverse(std::nanf(""), 0.0f, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(mapLinearInverse(3.0f, 0.0f, 1.0f, 1.0f), 1.0f);
}

} // namespace
