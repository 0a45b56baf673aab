/*
 * Checks the Audio Unit wrapper as a host sees it through AUHost. It covers host kinds read from
 * the host name, channel configurations, bus names and layouts, parameters and their texts, and
 * edit gestures turned into listener events. It also covers the open-view registry, error codes
 * and the saved state. Most tests open a unit through AUWrapperFixture and initialize only where a
 * case needs it. Names, layouts and refusals are read before Initialize, while activity and sample
 * rate are checked only after it. Where possible, results are compared with the instrument's own
 * answers, such as display text or getState bytes, rather than fixed strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/au/AUOpenViews.h"
#include "tests/support/AUHost.h"

using namespace tinelo;

namespace {

// Parameter 6 reports itself as "Master Filter" and is the one every parameter test uses.
constexpr AudioUnitParameterID kMasterFilter = 6;

// Converts through a zeroed 256-byte buffer, so it suits only short texts.
std::string text(CFStringRef s) {
    char buffer[256] = {};
    CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// A null name gives an empty string. A returned name is released here, so callers hold only the
// std::string.
std::string elementName(AUHost& host, AudioUnitScope scope, AudioUnitElement element) {
    CFStringRef name = nullptr;
    EXPECT_EQ(host.get(kAudioUnitProperty_ElementName, name, scope, element), noErr);
    std::string result = name ? text(name) : "";
    if (name)
        CFRelease(name);
    return result;
}

// Only the tag is read; the layout's channel descriptions are ignored.
AudioChannelLayoutTag layoutTag(AUHost& host, AudioUnitScope scope, AudioUnitElement element) {
    AudioChannelLayout layout{};
    EXPECT_EQ(host.get(kAudioUnitProperty_AudioChannelLayout, layout, scope, element), noErr);
    return layout.mChannelLayoutTag;
}

class AUWrapperFixture : public ::testing::Test {
protected:
    // The unit is opened but not initialized; each test initializes it itself where needed.
    void SetUp() override { ASSERT_EQ(host.open(), noErr); }
    AUHost host;
};

} // namespace

TEST(AUWrapperHost, HostNames) {
    struct Case {
        const char* name;
        std::int32_t kind;
    };
    // The host kind comes from searching the name. Case does not matter and the words may sit
    // anywhere in it, but they must be separated by a space. A name holding both searched words
    // gives the kind of the third case.
    const Case cases[] = {
        {"DIGITAL PERFORMER 9", kAUHostDigitalPerformer},
        {"Finale 2014", kAUHostFinale},
        {"Finale and Digital Performer", kAUHostDigitalPerformer},
        {"Caf\xC3\xA9 Finale", kAUHostFinale}, // not ASCII: still searched
        {"Logic Pro X", kAUHostOther},
        {"DigitalPerformer", kAUHostOther},
    };
    for (const Case& c : cases) {
        AUHost host(c.name);
        ASSERT_EQ(host.open(), noErr);
        EXPECT_EQ(host.wrapper()->getHostKind(), c.kind) << c.name;
    }
}

TEST_F(AUWrapperFixture, ConfigurationsBusesAndLayoutsOfThisInstrument) {
    const auto& configs = host.wrapper()->getChannelConfigs();
    // There is a single configuration: no inputs and one output bus.
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].inMask, SpeakerMask{0});
    EXPECT_EQ(configs[0].outMask, SpeakerMask{3});
    EXPECT_EQ(configs[0].numOutBuses, 1);

    AUChannelInfo infos[4] = {};
    UInt32 size = sizeof infos;
    // Room is passed for four entries, and size comes back as one entry's bytes, the amount the
    // wrapper actually wrote.
    ASSERT_EQ(host.getProperty(kAudioUnitProperty_SupportedNumChannels, 0, 0, infos, size), noErr);
    ASSERT_EQ(size, sizeof(AUChannelInfo));
    EXPECT_EQ(infos[0].inChannels, 0);
    EXPECT_EQ(infos[0].outChannels, 2);

    // Sentinels such as 99 and 9 prove that each get really wrote its value.
    UInt32 count = 99;
    EXPECT_EQ(host.get(kAudioUnitProperty_ElementCount, count, kAudioUnitScope_Input), noErr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(host.get(kAudioUnitProperty_ElementCount, count, kAudioUnitScope_Output), noErr);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(elementName(host, kAudioUnitScope_Output, 0), "Out 1/2");
    EXPECT_EQ(layoutTag(host, kAudioUnitScope_Output, 0), kAudioChannelLayoutTag_Stereo);

    AudioChannelLayoutTag tags[8] = {};
    size = sizeof tags;
    ASSERT_EQ(host.getProperty(kAudioUnitProperty_SupportedChannelLayoutTags,
                               kAudioUnitScope_Output, 0, tags, size),
              noErr);
    ASSERT_EQ(size, sizeof(AudioChannelLayoutTag));
    // The single supported tag is compared as its raw number.
    EXPECT_EQ(tags[0], 0x650002u);

    // Only after initialize does the instrument hold the configuration, report itself active and
    // run at 44100.
    ASSERT_EQ(host.initialize(), noErr);
    SpeakerMask in = 9, out = 9;
    std::int32_t buses = 9;
    host.plugin()->getChannelConfig(&in, &out, &buses);
    EXPECT_EQ(in, SpeakerMask{0});
    EXPECT_EQ(out, SpeakerMask{3});
    EXPECT_EQ(buses, 1);
    EXPECT_TRUE(host.plugin()->isActive());
    EXPECT_EQ(host.plugin()->getSampleRate(), 44100.0f);
}

TEST_F(AUWrapperFixture, MonoOutputIsNamedAndTaggedThenRefusedAtInitialize) {
    ASSERT_EQ(host.setOutputChannels(0, 1), noErr); // the kit does not use the element's refusal
    // The bus is named and tagged as a one-channel bus even though initialize will refuse it, so
    // name and layout follow the channel count alone.
    EXPECT_EQ(elementName(host, kAudioUnitScope_Output, 0), "Out 1");
    EXPECT_EQ(layoutTag(host, kAudioUnitScope_Output, 0), kAudioChannelLayoutTag_Mono);
    EXPECT_EQ(host.initialize(), kAudioUnitErr_FormatNotSupported);
    EXPECT_FALSE(host.plugin()->isActive()); // a refusal changes nothing in the instrument
}

TEST_F(AUWrapperFixture, SettingLayouts) {
    AudioChannelLayout layout{};
    // Only the last tag, Stereo, is accepted; every other tag here is refused with
    // FormatNotSupported.
    layout.mChannelLayoutTag = kAudioChannelLayoutTag_StereoHeadphones;
    EXPECT_EQ(host.set(kAudioUnitProperty_AudioChannelLayout, layout, kAudioUnitScope_Output),
              kAudioUnitErr_FormatNotSupported);
    layout.mChannelLayoutTag = AUTag::AC3_1_0_1; // two channels, but no configuration uses its mask
    EXPECT_EQ(host.set(kAudioUnitProperty_AudioChannelLayout, layout, kAudioUnitScope_Output),
              kAudioUnitErr_FormatNotSupported);
    layout.mChannelLayoutTag = kAudioChannelLayoutTag_Mono; // wrong channel count
    EXPECT_EQ(host.set(kAudioUnitProperty_AudioChannelLayout, layout, kAudioUnitScope_Output),
              kAudioUnitErr_FormatNotSupported);
    layout.mChannelLayoutTag = kAudioChannelLayoutTag_Stereo;
    EXPECT_EQ(host.set(kAudioUnitProperty_AudioChannelLayout, layout, kAudioUnitScope_Output),
              noErr);
}

TEST(AUWrapperBuses, SecondBusNamesAndDifferingFormats) {
    // Bus names number channels by bus: the first channel is element × width + 1. So element 1 is
    // "Out 2" when mono, "Out 3/4" when stereo and "Out 11-20" at ten channels.
    for (const char* hostName : {"Some Host", "Digital Performer 11"}) {
        AUHost host(hostName);
        ASSERT_EQ(host.open(), noErr);
        ASSERT_EQ(host.set<UInt32>(kAudioUnitProperty_ElementCount, 2, kAudioUnitScope_Output),
                  noErr);
        ASSERT_EQ(host.setOutputChannels(1, 1), noErr);
        EXPECT_EQ(elementName(host, kAudioUnitScope_Output, 1), "Out 2");
        ASSERT_EQ(host.setOutputChannels(1, 2), noErr);
        EXPECT_EQ(elementName(host, kAudioUnitScope_Output, 1), "Out 3/4");
        ASSERT_EQ(host.setOutputChannels(1, 1), noErr);
        // A mono second bus passes initialize only for the host kind the wrapper picked out from
        // the name; other hosts get FormatNotSupported.
        const bool dp = host.wrapper()->getHostKind() == kAUHostDigitalPerformer;
        EXPECT_EQ(host.initialize(), dp ? noErr : kAudioUnitErr_FormatNotSupported) << hostName;
        if (dp) { // the mono bus is served from the rendering without reading past it
            std::vector<std::vector<float>> mono(1);
            EXPECT_EQ(host.render(1, 64, 0, mono), noErr);
        }
    }
}

TEST(AUWrapperBuses, DigitalPerformerBusWiderThanTheChannelMapIsRefused) {
    AUHost host("Digital Performer");
    ASSERT_EQ(host.open(), noErr);
    ASSERT_EQ(host.set<UInt32>(kAudioUnitProperty_ElementCount, 2, kAudioUnitScope_Output), noErr);
    // Ten channels on bus 1 exceed the channel map, yet the name and layout still follow the
    // width. The tag is Unknown with the count 10 in its low bits.
    ASSERT_EQ(host.setOutputChannels(1, 10), noErr);
    EXPECT_EQ(elementName(host, kAudioUnitScope_Output, 1), "Out 11-20");
    EXPECT_EQ(layoutTag(host, kAudioUnitScope_Output, 1), kAudioChannelLayoutTag_Unknown | 10);
    EXPECT_EQ(host.initialize(), kAudioUnitErr_FormatNotSupported);
    std::vector<std::vector<float>> wide(10);
    // Initialize failed, so the unit stays uninitialized and render is refused before the bus
    // width matters.
    EXPECT_EQ(host.render(1, 64, 0, wide), kAudioUnitErr_Uninitialized);
}

TEST(AUWrapperBuses, FinaleSynthOffersItsOwnConfigurationAlone) {
    AUHost host("Finale");
    ASSERT_EQ(host.open(), noErr);
    // SupportedNumChannels points infos at the wrapper's own table and returns its count, one
    // stereo-out entry, so nothing is freed here.
    ASSERT_EQ(host.wrapper()->getChannelConfigs().size(), 1u);
    const AUChannelInfo* infos = nullptr;
    EXPECT_EQ(host.wrapper()->SupportedNumChannels(&infos), 1u);
    EXPECT_EQ(infos[0].outChannels, 2);
}

TEST_F(AUWrapperFixture, GestureRules) {
    PluginInterface* plugin = host.plugin();
    // Sends a begin or end edit with the parameter index; a size of 4 is an int32's bytes.
    auto edit = [&](std::int32_t id, std::int32_t index, std::int32_t size = 4) {
        return plugin->callHost(id, "", &index, size, 5);
    };
    // Collects the event types and checks on the way that every event is in global scope.
    auto types = [&] {
        std::vector<UInt32> t;
        for (const auto& e : host.events) {
            EXPECT_EQ(e.mArgument.mScope, kAudioUnitScope_Global);
            t.push_back(e.mEventType);
        }
        return t;
    };

    EXPECT_EQ(edit(HOST_END_EDIT, 2), 1); // no begin: nothing sent
    EXPECT_TRUE(host.events.empty());
    plugin->setParameter(2, 0.3f); // outside a gesture: no event, still dirty
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.wrapper()->isGuiDirty());

    EXPECT_EQ(edit(HOST_BEGIN_EDIT, 2), 1);
    // A second begin on an already open parameter adds no event, because the set of open gestures
    // holds it once.
    EXPECT_EQ(edit(HOST_BEGIN_EDIT, 2), 1); // one begin event only
    plugin->setParameter(2, 0.4f);
    EXPECT_EQ(edit(HOST_END_EDIT, 2), 1);
    EXPECT_EQ(types(), (std::vector<UInt32>{kAudioUnitEvent_BeginParameterChangeGesture,
                                            kAudioUnitEvent_ParameterValueChange,
                                            kAudioUnitEvent_EndParameterChangeGesture}));
    // The value change names parameter 2, the one inside the gesture.
    EXPECT_EQ(host.events[1].mArgument.mParameterID, 2u);

    EXPECT_EQ(edit(HOST_BEGIN_EDIT, -1), 1);   // changes nothing
    EXPECT_EQ(edit(HOST_BEGIN_EDIT, 3, 2), 0); // too little data
    // These are still the three events of the completed gesture.
    EXPECT_EQ(host.events.size(), 3u);
}

TEST(AUWrapperViews, DestroyingAWrapperTellsEveryOpenView) {
    // Counts every notice, and forgets its wrapper only when the notice names its own.
    struct View : AUWrapperView {
        AUWrapper* own = nullptr;
        int told = 0, forgot = 0;
        void wrapperDeleted(AUWrapper* w) override {
            ++told;
            if (w == own) {
                own = nullptr;
                ++forgot;
            }
        }
    };
    AUHost first, second;
    ASSERT_EQ(first.open(), noErr);
    ASSERT_EQ(second.open(), noErr);
    View a, b;
    a.own = first.wrapper();
    b.own = second.wrapper();
    // Both views go into the shared list of open views. Closing first must tell both views once,
    // but only a forgets its wrapper.
    addOpenCocoaView(&a);
    addOpenCocoaView(&b);
    EXPECT_EQ(first.close(), noErr);
    // Removed before a and b leave scope, so the list keeps no pointer to them.
    removeOpenCocoaView(&a);
    removeOpenCocoaView(&b);
    EXPECT_EQ(a.told, 1);
    EXPECT_EQ(b.told, 1);
    EXPECT_EQ(a.forgot, 1);
    EXPECT_EQ(b.forgot, 0);
}

TEST_F(AUWrapperFixture, StatusCodes) {
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    // Parameter 13 is past the thirteen parameters, and parameter info in output scope is refused
    // even for a valid index.
    EXPECT_EQ(
        host.getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 13, &info, size),
        kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(
        host.getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Output, 0, &info, size),
        kAudioUnitErr_InvalidParameter);

    CFArrayRef strings = nullptr;
    // Value strings are refused as an invalid property, not as an invalid value.
    EXPECT_EQ(host.get(kAudioUnitProperty_ParameterValueStrings, strings),
              kAudioUnitErr_InvalidProperty);

    AudioUnitParameterValueFromString fromString{kMasterFilter, nullptr, 0.0f};
    // A null string and text that is not a value are both refused.
    EXPECT_EQ(host.get(kAudioUnitProperty_ParameterValueFromString, fromString),
              kAudioUnitErr_InvalidPropertyValue);
    fromString.inString = CFSTR("loud");
    EXPECT_EQ(host.get(kAudioUnitProperty_ParameterValueFromString, fromString),
              kAudioUnitErr_InvalidPropertyValue);

    ASSERT_EQ(host.initialize(), noErr);
    std::vector<std::vector<float>> stereo(2);
    // Element 5 is not an output bus.
    EXPECT_EQ(host.render(5, 64, 0, stereo), kAudioUnitErr_InvalidElement);
    ASSERT_EQ(host.uninitialize(), noErr);

    // Without output element 0 the wrapper throws -10877, which the entry returns.
    ASSERT_EQ(host.set<UInt32>(kAudioUnitProperty_ElementCount, 0, kAudioUnitScope_Output), noErr);
    Float64 latency = 0;
    // Latency reads output element 0 as well, so it fails the same way initialize does.
    EXPECT_EQ(host.get(kAudioUnitProperty_Latency, latency), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(host.initialize(), kAudioUnitErr_InvalidElement);
}

TEST_F(AUWrapperFixture, ParametersAndTheirTexts) {
    AudioUnitParameterID ids[32] = {};
    UInt32 size = sizeof ids;
    ASSERT_EQ(
        host.getProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, size),
        noErr);
    // Thirteen IDs are written, the last of them 12.
    EXPECT_EQ(size, 13 * sizeof(AudioUnitParameterID));
    EXPECT_EQ(ids[12], 12u);

    AudioUnitParameterInfo info{};
    size = sizeof info;
    ASSERT_EQ(host.getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                               kMasterFilter, &info, size),
              noErr);
    EXPECT_EQ(text(info.cfNameString), "Master Filter");
    // Only the CF name is filled; the C name stays empty.
    EXPECT_EQ(info.name[0], 0);
    // The flag word is compared whole.
    EXPECT_EQ(info.flags, 0xC8200000u);
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 1.0f);

    // The value is set through the AU entry, then read from the instrument and back through the
    // GetParameter selector; all three must agree.
    ASSERT_EQ(host.setParameter(kMasterFilter, 0.25f), noErr);
    EXPECT_FLOAT_EQ(host.plugin()->getParameter(kMasterFilter), 0.25f);
    float value = 0;
    EXPECT_EQ(
        host.call(kAudioUnitGetParameterSelect, kMasterFilter, kAudioUnitScope_Global, 0u, &value),
        noErr);
    EXPECT_FLOAT_EQ(value, 0.25f);

    const float shown = 0.5f;
    AudioUnitParameterStringFromValue toString{kMasterFilter, &shown, nullptr};
    // The text for 0.5 must match the instrument's own display text for 0.5.
    ASSERT_EQ(host.get(kAudioUnitProperty_ParameterStringFromValue, toString), noErr);
    char expected[256] = {};
    host.plugin()->getParameterDisplay(kMasterFilter, expected, 0.5f);
    EXPECT_EQ(text(toString.outString), expected);

    // The instrument's own edit text reads back to the value.
    char edit[256] = {};
    host.plugin()->getParameterEditText(kMasterFilter, edit, 0.5f);
    CFStringRef typed = CFStringCreateWithCString(nullptr, edit, kCFStringEncodingASCII);
    // outValue starts at -1, so a result near 0.5 proves the property wrote it. The 0.01 allows
    // for rounding in the edit text.
    AudioUnitParameterValueFromString fromString{kMasterFilter, typed, -1.0f};
    EXPECT_EQ(host.get(kAudioUnitProperty_ParameterValueFromString, fromString), noErr);
    EXPECT_NEAR(fromString.outValue, 0.5f, 0.01f);
    CFRelease(typed);
    // Both strings were created for this test and are released here.
    CFRelease(toString.outString);
}

TEST_F(AUWrapperFixture, OwnPropertiesAndVersion) {
    PluginInterface* plugin = nullptr;
    AUWrapper* wrapper = nullptr;
    // The wrapper's own properties hand back the instrument and wrapper pointers themselves. The
    // wrapper property can be read but not set.
    EXPECT_EQ(host.get(kPropertyPluginInterface, plugin), noErr);
    EXPECT_EQ(host.get(kPropertyWrapper, wrapper), noErr);
    EXPECT_EQ(plugin, host.plugin());
    EXPECT_EQ(wrapper, host.wrapper());
    EXPECT_EQ(host.set(kPropertyWrapper, wrapper), kAudioUnitErr_PropertyNotWritable);

    UInt32 instruments = 0;
    EXPECT_EQ(host.get(kMusicDeviceProperty_InstrumentCount, instruments), noErr);
    EXPECT_EQ(instruments, 1u);
    EXPECT_EQ(host.call(kComponentVersionSelect), 0x20000);

    AudioUnitCocoaViewInfo view{};
    ASSERT_EQ(host.get(kAudioUnitProperty_CocoaUI, view), noErr);
    EXPECT_EQ(text(view.mCocoaAUViewClass[0]), "QuarvexTinelCocoaViewFactory");
    ASSERT_NE(view.mCocoaAUViewBundleLocation, nullptr);
    // The bundle location and class name belong to the caller and are released.
    CFRelease(view.mCocoaAUViewBundleLocation);
    CFRelease(view.mCocoaAUViewClass[0]);

    Float64 latency = -1;
    EXPECT_EQ(host.get(kAudioUnitProperty_Latency, latency), noErr);
    EXPECT_EQ(latency, 0.0);
    Float64 tail = 0;
    // Tail time is refused as a property, while the wrapper's GetTailTime itself returns 0.
    EXPECT_EQ(host.get(kAudioUnitProperty_TailTime, tail), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(host.wrapper()->GetTailTime(), 0.0);

    int latencyNotices = 0;
    auto listener = [](void* count, ComponentInstance, AudioUnitPropertyID, AudioUnitScope,
                       AudioUnitElement) { ++*static_cast<int*>(count); };
    ASSERT_EQ(host.call(kAudioUnitAddPropertyListenerSelect, kAudioUnitProperty_Latency,
                        static_cast<AudioUnitPropertyListenerProc>(listener), &latencyNotices),
              noErr);
    // Setting offline rendering notifies latency listeners exactly once.
    EXPECT_EQ(host.set<UInt32>(kAudioUnitProperty_OfflineRender, 1), noErr);
    UInt32 offline = 0;
    EXPECT_EQ(host.get(kAudioUnitProperty_OfflineRender, offline), noErr);
    EXPECT_EQ(offline, 1u);
    EXPECT_EQ(latencyNotices, 1);
}

TEST_F(AUWrapperFixture, StateTravelsUnderPluginState) {
    host.setParameter(kMasterFilter, 0.25f);
    CFPropertyListRef saved = nullptr;
    ASSERT_EQ(host.get(kAudioUnitProperty_ClassInfo, saved), noErr);
    auto dict = static_cast<CFDictionaryRef>(saved);
    // The class-info dictionary carries the instrument's state under "PluginState", byte for byte
    // what getState returns.
    auto blob = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("PluginState")));
    ASSERT_NE(blob, nullptr);
    void* state = nullptr;
    const std::int32_t size = host.plugin()->getState(&state);
    ASSERT_EQ(CFDataGetLength(blob), size);
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(blob), state, static_cast<std::size_t>(size)), 0);
    // The buffer from getState goes back through freeState.
    host.plugin()->freeState(state);

    // The host's own state and its own value, while the user holds the control: the view
    // follows them, the host hears of no change.
    host.setParameter(kMasterFilter, 0.75f);
    std::int32_t held = kMasterFilter;
    // The gesture on kMasterFilter is now open. Events and the dirty flag are cleared next, so
    // only what follows is checked.
    host.plugin()->callHost(HOST_BEGIN_EDIT, "", &held, 4, 5);
    host.events.clear();
    host.wrapper()->clearGuiDirty();
    EXPECT_EQ(host.set(kAudioUnitProperty_ClassInfo, saved), noErr);
    EXPECT_FLOAT_EQ(host.plugin()->getParameter(kMasterFilter), 0.25f);
    // The restore moves the instrument back to the saved 0.25 and marks the editor dirty, yet
    // sends no event.
    EXPECT_TRUE(host.wrapper()->isGuiDirty());
    host.wrapper()->clearGuiDirty();
    EXPECT_EQ(host.setParameter(kMasterFilter, 0.6f), noErr);
    EXPECT_FLOAT_EQ(host.plugin()->getParameter(kMasterFilter), 0.6f);
    EXPECT_TRUE(host.wrapper()->isGuiDirty());
    EXPECT_TRUE(host.events.empty());
    // The user's own edits in the gesture still go out.
    host.plugin()->setParameter(kMasterFilter, 0.5f);
    host.plugin()->callHost(HOST_END_EDIT, "", &held, 4, 5);
    // The begin event was cleared, so these two are the user's value change and the end of the
    // gesture.
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[0].mEventType, kAudioUnitEvent_ParameterValueChange);
    CFRelease(saved);
}

TEST_F(AUWrapperFixture, RestoreReportsWhatTheInstrumentRefuses) {
    CFPropertyListRef saved = nullptr;
    ASSERT_EQ(host.get(kAudioUnitProperty_ClassInfo, saved), noErr);
    // The saved dictionary is edited in place to try other "PluginState" values.
    auto dict = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(saved));
    host.setParameter(kMasterFilter, 0.6f);

    const uint8_t nothing[1] = {};
    CFDataRef empty = CFDataCreate(nullptr, nothing, 0);
    CFDictionarySetValue(dict, CFSTR("PluginState"), empty);
    CFRelease(empty);
    EXPECT_EQ(host.set(kAudioUnitProperty_ClassInfo, saved), noErr); // empty: left untouched
    EXPECT_FLOAT_EQ(host.plugin()->getParameter(kMasterFilter), 0.6f);

    const uint8_t garbage[] = {1, 2, 3};
    CFDataRef bad = CFDataCreate(nullptr, garbage, sizeof garbage);
    CFDictionarySetValue(dict, CFSTR("PluginState"), bad);
    CFRelease(bad);
    // Three arbitrary bytes are refused, and the value stays at 0.6.
    EXPECT_EQ(host.set(kAudioUnitProperty_ClassInfo, saved), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_FLOAT_EQ(host.plugin()->getParameter(kMasterFilter), 0.6f);
    CFRelease(saved);

    // Class info that is not a dictionary is refused; the constant string needs no release.
    CFStringRef notADictionary = CFSTR("state");
    EXPECT_EQ(host.set(kAudioUnitProperty_ClassInfo, notADictionary),
              kAudioUnitErr_InvalidPropertyValue);
}
