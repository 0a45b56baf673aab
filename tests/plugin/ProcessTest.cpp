// The MIDI queue and the block skeleton of process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestEngine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

using namespace tinelo;
#endif

namespace {

using Step = TestEngine::Step;

class ProcessTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kFrames = 16;

    void SetUp() override { plugin->resume(); }

    // Processes one block into fresh buffers (filled with -1 so that untouched samples show).
    void processBlock(std::int64_t position = -1, std::int32_t frames = kFrames) {
        left.assign(frames, -1.0f);
        right.assign(frames, -1.0f);
        float* outputs[] = {left.data(), right.data()};
        plugin->steps.clear();
        plugin->process(position, nullptr, outputs, 1, frames);
    }

    void queue(std::initializer_list<MidiEvent> events) {
        std::vector<MidiEvent> list(events);
        plugin->queueMidi(list.data(), static_cast<std::int32_t>(list.size()));
    }

    std::vector<std::uint8_t> appliedKeys() const {
        std::vector<std::uint8_t> keys;
        for (const Step& s : plugin->steps)
            if (s.frames == -1)
                keys.push_back(s.data1);
        return keys;
    }

    // The events the last block applied, in order: "90:1" for status 0x90 and key 1; a
    // controller adds its value ("b0:7=64").
    std::string appliedEvents() const {
        std::string text;
        char word[16];
        for (const Step& s : plugin->steps) {
            if (s.frames != -1)
                continue;
            if ((s.status & 0xF0) == 0xB0)
                std::snprintf(word, sizeof word, "%s%x:%d=%d", text.empty() ? "" : " ", s.status,
                              s.data1, s.data2);
            else
                std::snprintf(word, sizeof word, "%s%x:%d", text.empty() ? "" : " ", s.status,
                              s.data1);
            text += word;
        }
        return text;
    }

    // Holds setStateLock on another thread, as a state load does, while work runs; with
    // `engine`, processLock too, as the load's flushes do.
    template <class Work>
    void duringStateLoad(Work work, bool engine = false) {
        std::atomic<bool> held{false}, done{false};
        std::thread loader([&] {
            plugin->setStateLock.enter();
            if (engine)
                plugin->processLock.enter();
            held = true;
            while (!done)
                std::this_thread::yield();
            if (engine)
                plugin->processLock.leave();
            plugin->setStateLock.leave();
        });
        while (!held)
            std::this_thread::yield();
        work();
        done = true;
        loader.join();
    }

    std::unique_ptr<TestPlugin> plugin = std::make_unique<TestPlugin>();
    std::vector<float> left, right;
};

// Describes steps compactly: "+start:frames" for a segment, "key" for an event.
std::string describe(const std::vector<Step>& steps) {
    std::string text;
    for (const Step& s : steps) {
        if (!text.empty())
            text += ' ';
        if (s.frames == -1)
            text += std::to_string(s.data1);
        else
            text.append("+")
                .append(std::to_string(s.startFrame))
                .append(":")
                .append(std::to_string(s.frames));
    }
    return text;
}

TEST_F(ProcessTest, EventsApplyInStableOffsetOrderBetweenSegments) {
    queue({noteOn(5, 1), noteOn(2, 2), noteOn(5, 3), noteOn(0, 4)});
    processBlock();
    EXPECT_EQ(describe(plugin->steps), "4 +0:2 2 +2:3 1 3 +5:11");
    EXPECT_EQ(plugin->midiQueue.size(), 0);
    for (float s : left)
        EXPECT_EQ(s, 1.0f);
}

TEST_F(ProcessTest, OffsetsOutsideTheBlockAreLimitedToIt) {
    // Beyond the block: applied after it; negative: before its first frame.
    queue({noteOn(100, 1), noteOn(-3, 2), noteOn(kFrames, 3), noteOn(-2147483647 - 1, 4)});
    processBlock();
    EXPECT_EQ(describe(plugin->steps), "4 2 +0:16 3 1");
    EXPECT_EQ(plugin->midiQueue.size(), 0);
}

// Queues of every shape come out in the order of a stable sort by offset: mixed small
// queues, a full queue in reverse order with runs of equal offsets (the walk-back sort's
// worst case), already in order, and spread over the whole int32 range.
TEST_F(ProcessTest, SortIsStableForManyEvents) {
    struct Case {
        const char* name;
        int count;
        std::int32_t (*offset)(int i);
    } cases[] = {
        {"mixed", 200, [](int i) { return (i * 7) % 5; }},
        {"reversed", AudioPluginBase::kMidiQueueSize, [](int i) { return (2047 - i) / 3; }},
        {"in order", AudioPluginBase::kMidiQueueSize, [](int i) { return i / 5; }},
        {"spread", AudioPluginBase::kMidiQueueSize,
         [](int i) { return static_cast<std::int32_t>(std::uint32_t(i) * 2654435761u) >> 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each event names itself in its status and first data byte.
        std::vector<MidiEvent> events(c.count);
        for (int i = 0; i < c.count; ++i) {
            events[i] = {};
            events[i].frameOffset = c.offset(i);
            events[i].bytes[0] = static_cast<std::uint8_t>(i >> 8);
            events[i].bytes[1] = static_cast<std::uint8_t>(i);
        }
        std::vector<MidiEvent> expected = events;
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const MidiEvent& a, const MidiEvent& b) { return a.frameOffset < b.frameOffset; });
        plugin->queueMidi(events.data(), c.count);
        processBlock();
        std::vector<int> applied, wanted;
        for (const Step& step : plugin->steps)
            if (step.frames == -1)
                applied.push_back(step.status << 8 | step.data1);
        for (const MidiEvent& e : expected)
            wanted.push_back(e.bytes[0] << 8 | e.bytes[1]);
        EXPECT_EQ(applied, wanted);
    }
}

TEST_F(ProcessTest, FullQueueDropsWhatDoesNotFit) {
    std::vector<MidiEvent> events(AudioPluginBase::kMidiQueueSize - 2, noteOn(0, 9));
    plugin->queueMidi(events.data(), static_cast<std::int32_t>(events.size()));
    queue({noteOn(0, 1), noteOn(0, 2), noteOn(0, 3)}); // room for two
    EXPECT_EQ(plugin->midiQueue.size(), AudioPluginBase::kMidiQueueSize);
    queue({noteOn(0, 4)});
    EXPECT_EQ(plugin->midiQueue.size(), AudioPluginBase::kMidiQueueSize);

    processBlock();
    const auto keys = appliedKeys();
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(AudioPluginBase::kMidiQueueSize));
    EXPECT_EQ(keys[keys.size() - 2], 1);
    EXPECT_EQ(keys.back(), 2);

    queue({noteOn(0, 5)}); // the processed block made room again
    EXPECT_EQ(plugin->midiQueue.size(), 1);
    plugin->queueMidi(nullptr, 3);
    queue({});
    EXPECT_EQ(plugin->midiQueue.size(), 1);
}

TEST_F(ProcessTest, InstrumentWithoutMidiIgnoresEvents) {
    ScopedTestDescriptor descriptor("synth^false\0outputs^2\0");
    TestPlugin effect;
    const MidiEvent e = noteOn(0, 1);
    effect.queueMidi(&e, 1);
    EXPECT_EQ(effect.midiQueue.size(), 0);
}

TEST_F(ProcessTest, InactiveBlockIsBypassedAndKeepsTheQueue) {
    plugin->suspend();
    queue({noteOn(3, 1)});
    processBlock(1000);
    EXPECT_EQ(plugin->blocksRendered, 0);
    for (float s : left)
        EXPECT_EQ(s, 0.0f);
    for (float s : right)
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(plugin->midiQueue.size(), 1);
    EXPECT_EQ(plugin->getSamplePosition(), 1000 + kFrames);

    plugin->resume();
    processBlock();
    EXPECT_EQ(appliedKeys(), std::vector<std::uint8_t>{1});
    EXPECT_EQ(plugin->getSamplePosition(), 1000 + 2 * kFrames);

    queue({noteOn(0, 2)});
    plugin->suspend(); // suspend empties the queue
    plugin->resume();
    processBlock();
    EXPECT_TRUE(appliedKeys().empty());
}

TEST_F(ProcessTest, BlockDuringStateLoadIsBypassed) {
    queue({noteOn(3, 1)});
    duringStateLoad([&] { processBlock(-1); });

    EXPECT_EQ(plugin->blocksRendered, 0);
    for (float s : left)
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(plugin->midiQueue.size(), 1);
    EXPECT_EQ(plugin->getSamplePosition(), kFrames);

    processBlock(-1);
    EXPECT_EQ(appliedKeys(), std::vector<std::uint8_t>{1});
}

// A block passed by during a state load keeps its events for the next block, which applies
// them first, in their order, before its own: a note-on late in the passed block must not
// land after a note-off early in the next one.
// So also while the load holds the engine itself.
TEST_F(ProcessTest, EventsOfABlockPassedByPlayFirstInTheNext) {
    for (bool engineHeld : {false, true}) {
        SCOPED_TRACE(engineHeld ? "the load holds the engine" : "the load holds its own lock");
        duringStateLoad(
            [&] {
                queue({noteOn(200, 1), noteOn(-5, 2), noteOn(3, 3)});
                processBlock(-1);
            },
            engineHeld);
        EXPECT_EQ(plugin->blocksRendered, 0);
        queue({noteOff(10, 1), noteOff(-3, 4)});
        processBlock(-1);
        EXPECT_EQ(appliedEvents(), "90:2 90:3 90:1 80:4 80:1");
        EXPECT_EQ(describe(plugin->steps), "2 3 1 4 +0:10 1 +10:6");
        plugin->blocksRendered = 0;
    }
}

// However long the instrument passes blocks by, what it keeps for later stays small: notes
// played in all but the last of those blocks never sound (also one still held), their
// note-offs are applied once each, where they first came, and a controller's values merge
// where no release lies between them.
TEST_F(ProcessTest, BlocksPassedByKeepOnlyWhatStillMatters) {
    plugin->suspend();
    queue({noteOn(0, 120)});
    constexpr int kBlocks = 1000;
    for (int b = 0; b < kBlocks; ++b) {
        const auto key = static_cast<std::uint8_t>(1 + b % 100);
        queue({noteOn(5, key), midiEvent(6, 0xB0, 1, static_cast<std::uint8_t>(b % 128)),
               noteOff(7, key)});
        processBlock();
    }
    EXPECT_LE(plugin->midiQueue.size(), 2 * 100 + 1 + 3);
    plugin->resume();
    processBlock();
    // Each note-off once, where its note was first released, after the controller value
    // before it; then the later values merged into the last block but one's, and the last
    // block, in full.
    std::string expected;
    for (int key = 1; key <= 100; ++key)
        expected += "b0:1=" + std::to_string(key - 1) + " 80:" + std::to_string(key) + " ";
    expected += "b0:1=102 90:100 b0:1=103 80:100";
    EXPECT_EQ(appliedEvents(), expected);
}

// What passed-by blocks keep stays in its order: a pedal lifted and pressed again around a
// note-off still releases the note, and a note-off is kept where it first came, not where a
// repeat of it came after a pedal was pressed.
TEST_F(ProcessTest, BlocksPassedByKeepTheirOrder) {
    plugin->suspend();
    queue({midiEvent(10, 0xB0, 64, 0), noteOff(20, 60), midiEvent(30, 0xB0, 64, 127),
           noteOff(40, 60), midiEvent(50, 0xB0, 64, 100)});
    processBlock();
    processBlock(); // now those events come from a block before the last
    plugin->resume();
    processBlock();
    EXPECT_EQ(appliedEvents(), "b0:64=0 80:60 b0:64=127");
}

TEST_F(ProcessTest, MissingOutputPointerIsTreatedAsBypass) {
    queue({noteOn(3, 1)});
    left.assign(kFrames, -1.0f);
    float* oneMissing[] = {left.data(), nullptr};
    plugin->process(-1, nullptr, oneMissing, 1, kFrames);
    EXPECT_EQ(plugin->midiQueue.size(), 1);
    plugin->process(-1, nullptr, nullptr, 1, kFrames);
    EXPECT_EQ(plugin->blocksRendered, 0);
    for (float s : left)
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(plugin->midiQueue.size(), 0); // a note two passed-by blocks old never sounds
    EXPECT_EQ(plugin->getSamplePosition(), 2 * kFrames);
}

TEST_F(ProcessTest, SamplePositionFollowsTheHostOrCountsOn) {
    processBlock(-1);
    processBlock(-1);
    EXPECT_EQ(plugin->getSamplePosition(), 2 * kFrames);
    processBlock(1000, 64);
    EXPECT_EQ(plugin->getSamplePosition(), 1064);
    processBlock(-5, 10);
    EXPECT_EQ(plugin->getSamplePosition(), 1074);
    processBlock(0, 10);
    EXPECT_EQ(plugin->getSamplePosition(), 10);
}

TEST_F(ProcessTest, StrideStepsThroughInterleavedChannels) {
    queue({noteOn(2, 1)});
    std::vector<float> buffer(2 * kFrames, -1.0f);
    float* outputs[] = {buffer.data(), buffer.data() + 1};
    plugin->process(-1, nullptr, outputs, 2, kFrames);
    EXPECT_EQ(describe(plugin->steps), "+0:2 1 +2:14");
    for (float s : buffer)
        EXPECT_EQ(s, 1.0f);
}

TEST_F(ProcessTest, BypassCopiesInputsOfAnEffect) {
    ScopedTestDescriptor descriptor("synth^false\0inputs^2\0outputs^2\0");
    TestPlugin effect;
    float inL[4] = {1, 2, 3, 4}, inR[4] = {5, 6, 7, 8};
    float outL[4] = {}, outR[4] = {9, 9, 9, 9};
    float* inputs[] = {inL, nullptr};
    float* outputs[] = {outL, outR};
    effect.process(-1, inputs, outputs, 1, 4); // inactive: bypass
    EXPECT_EQ(outL[3], 4.0f);
    EXPECT_EQ(outR[0], 0.0f); // a missing input gives silence
    (void)inR;
}

#if defined(__x86_64__) || defined(__i386__)
TEST_F(ProcessTest, FloatingPointControlIsSetForTheBlockAndRestored) {
    const unsigned original = _mm_getcsr();
    // A caller with its own rounding mode and without flush-to-zero.
    const unsigned callers = (original & ~0x8040u & ~0x6000u) | 0x2000u;
    _mm_setcsr(callers);
    processBlock();
    const unsigned after = _mm_getcsr();
    _mm_setcsr(original);

    EXPECT_EQ(plugin->controlWordInBlock & 0x8040u, 0x8040u);
    EXPECT_EQ(plugin->controlWordInBlock & 0x6000u, 0x2000u);
    EXPECT_EQ(after & ~0x3Fu, callers & ~0x3Fu); // status flags aside, as it was
}
#endif

} // namespace
