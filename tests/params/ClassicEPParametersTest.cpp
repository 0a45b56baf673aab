// ClassicEP's parameter set: order, ids, names, defaults and their texts, and how
// values reach the engine fields and the recompute counter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "instrument/ClassicEP.h"
#include "plugin/ParameterConverters.h"
#include "plugin/PluginInterface.h"

using namespace tinelo;

namespace {

// One row per parameter in index order: its id, display name, the plain value its engine field
// starts with, the normalised default the plugin reports, and the display text of that default.
struct Expected {
    const char* id;
    const char* name;
    float plainDefault;
    float normalisedDefault;
    const char* defaultText;
};

// Normalised defaults follow each parameter's map, for example "freq" gives ln(7000/500) /
// ln(20000/500) = 2.639 / 3.689 ≈ 0.7154, "rel1" gives ln(6/0.01) / ln(20/0.01) ≈ 0.8416, and
// "roomsize" gives (0.5 − 0.05) / (1 − 0.05) ≈ 0.4737.
const Expected kTable[] = {
    {"rel1", "Decay", 6.0f, 0.8416013f, "6.00s"},
    {"rel2", "Release", 0.1f, 0.3029357f, "100ms"},
    {"dgain", "Drive", 1.0f, 1.0f, "0.0dB"},
    {"dcurve", "Drive Curve", 0.6324555f, 0.6324555f, "63.2%"},
    {"vcurve", "Vel. Curve", 0.3162278f, 0.3162278f, "31.6%"},
    {"ogain", "Volume", 1.0f, 1.0f, "0.0dB"},
    {"freq", "Master Filter", 7000.0f, 0.7154089f, "7.00k"},
    {"q", "Q", 0.6f, 0.3218282f, "0.60"},
    {"room", "Room Amount", 1.0f, 1.0f, "100.0%"},
    {"roomsize", "Room Size", 0.5f, 0.4736842f, "50.0%"},
    {"revamount", "Rev. Amount", 0.3f, 0.3f, "30.0%"},
    {"revlength", "Rev. Length", 1.0f, 0.3433489f, "1.00s"},
    {"damping", "Rev. Damping", 0.33f, 0.33f, "33.0%"},
};

class ClassicEPParameters : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = static_cast<PluginInterfaceExt*>(createPlugin());
        // dynamic_cast yields null unless the created plugin is a ClassicEP, and the assertion
        // then ends the test before any field is read.
        engine = dynamic_cast<ClassicEP*>(plugin);
        ASSERT_NE(nullptr, engine);
    }
    void TearDown() override { plugin->release(); }

    // Maps a parameter index to its engine field; the array lists the fields in kTable order, so
    // index must lie in 0..12.
    float field(std::int32_t index) const {
        const float* all[] = {&engine->decay,        &engine->release,   &engine->drive,
                              &engine->driveCurve,   &engine->velCurve,  &engine->volume,
                              &engine->masterFilter, &engine->q,         &engine->roomAmount,
                              &engine->roomSize,     &engine->revAmount, &engine->revLength,
                              &engine->revDamping};
        return *all[index];
    }

    PluginInterfaceExt* plugin = nullptr;
    ClassicEP* engine = nullptr;
};

TEST_F(ClassicEPParameters, TableOfParameters) {
    ASSERT_EQ(13, plugin->getNumParameters());
    for (std::int32_t i = 0; i < 13; ++i) {
        const Expected& e = kTable[i];
        EXPECT_STREQ(e.id, plugin->getParameterId(i));
        EXPECT_STREQ(e.name, plugin->getParameterName(i));
        EXPECT_FLOAT_EQ(e.plainDefault, field(i)) << e.id;
        EXPECT_NEAR(e.normalisedDefault, plugin->getParameterDefault(i), 6e-8) << e.id;
        // A fresh instrument holds every parameter at exactly its reported default.
        EXPECT_EQ(plugin->getParameterDefault(i), plugin->getParameter(i)) << e.id;
        char text[256];
        plugin->getParameterDisplay(i, text, plugin->getParameter(i));
        EXPECT_STREQ(e.defaultText, text) << e.id;
    }
    EXPECT_EQ(9, plugin->findParameterById("roomsize"));
    // Id lookup is case-sensitive: "q" exists, yet "Q" answers -1.
    EXPECT_EQ(-1, plugin->findParameterById("Q"));
    // Looks a parameter up by the address of its engine field; masterFilter belongs to index 6,
    // "freq".
    EXPECT_EQ(6, plugin->findParameterByStorage(&engine->masterFilter));
}

// getState flushes without touching the engine otherwise (reset would also clear
// the counter), so it serves as the flush point here.
TEST_F(ClassicEPParameters, FlushMovesPlainValuesAndBumpsTheCounter) {
    // A newly created instrument has already counted one recompute.
    EXPECT_EQ(1, engine->recomputeCounter);
    plugin->setParameter(6, 1.0f);
    EXPECT_EQ(7000.0f, engine->masterFilter) << "fields change only at a flush";
    plugin->getState(nullptr);
    // Normalised 1.0 on "freq" lands on the top of its 500..20000 range.
    EXPECT_EQ(20000.0f, engine->masterFilter);
    EXPECT_EQ(2, engine->recomputeCounter);

    // Two values before one flush: one bump.
    plugin->setParameter(7, 0.2f);
    plugin->setParameter(7, 0.7f);
    plugin->getState(nullptr);
    // Only the last value, 0.7, reaches the field, through the exponential map of the 0.4..1.41
    // range.
    EXPECT_FLOAT_EQ(0.4f * std::pow(1.41f / 0.4f, 0.7f), engine->q);
    EXPECT_EQ(3, engine->recomputeCounter);

    // Decay is not counter-bound: the field changes, the counter does not.
    plugin->setParameter(0, 0.0f);
    plugin->getState(nullptr);
    EXPECT_FLOAT_EQ(0.01f, engine->decay);
    EXPECT_EQ(3, engine->recomputeCounter);
}

TEST_F(ClassicEPParameters, LoadingFreqBumpsTheCounterOnce) {
    // The instrument's own state with "freq" at 0.25, loaded over 0.75.
    plugin->setParameter(6, 0.25f);
    void* data = nullptr;
    std::int32_t size = plugin->getState(&data);
    plugin->setParameter(6, 0.75f);
    plugin->getState(nullptr);
    // Zeroing the counter after the flush leaves only the load's own bump to count.
    engine->recomputeCounter = 0;
    EXPECT_TRUE(plugin->setState(data, size));
    plugin->freeState(data);
    EXPECT_EQ(1, engine->recomputeCounter);
    // 20000 / 500 = 40, so normalised 0.25 gives 500 · 40^0.25 ≈ 1257 Hz.
    EXPECT_FLOAT_EQ(500.0f * std::pow(40.0f, 0.25f), engine->masterFilter);
}

} // namespace
