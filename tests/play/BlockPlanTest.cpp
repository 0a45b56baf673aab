// tinelo-play's blocks: no block hands the instrument more events than its queue holds, and
// every event still arrives once, at its own frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/play/BlockPlan.h"

using namespace tinelo;

namespace {

// One frame a second: an event's time is its frame.
constexpr double kRate = 1.0;
constexpr std::int32_t kQueue = 4;
constexpr std::int32_t kBlock = 10;

std::vector<TimedEvent> atFrames(std::initializer_list<int> frames) {
    std::vector<TimedEvent> events;
    for (int frame : frames)
        events.push_back({double(frame), {0x90, std::uint8_t(events.size() & 0x7F), 100}});
    return events;
}

TEST(BlockPlan, ABlockEndsWhereTheQueueWouldOverflow) {
    struct Case {
        const char* what;
        std::vector<TimedEvent> events;
        PlannedBlock expected;
    };
    const Case cases[] = {
        {"room to spare", atFrames({0, 3, 9, 10}), {kBlock, 3}},
        {"exactly a queue", atFrames({0, 1, 2, 3, 12}), {kBlock, 4}},
        {"the first left over ends the block", atFrames({0, 1, 2, 3, 5, 6}), {5, 4}},
        {"taken events on the block's last instant", atFrames({1, 2, 2, 2, 2, 2}), {2, 4}},
        {"a full queue at the first frame moves no time", atFrames({0, 0, 0, 0, 0, 0}), {0, 4}},
        {"the next event lies beyond the block", atFrames({0, 1, 2, 3, 10}), {kBlock, 4}},
        {"no events", atFrames({}), {kBlock, 0}},
    };
    for (const Case& c : cases) {
        const PlannedBlock block = planBlock(c.events, 0, 0, kBlock, kRate, kQueue);
        EXPECT_EQ(block.frames, c.expected.frames) << c.what;
        EXPECT_EQ(block.endEvent, c.expected.endEvent) << c.what;
    }
}

TEST(BlockPlan, ACrowdedBlockPlaysInPartsEachEventAtItsFrame) {
    // Nine events at frame 3, two at frame 7, one at 25: 30 frames in blocks of 10, each block
    // played up to its end, in as many parts as its events need.
    const std::vector<TimedEvent> events = atFrames({3, 3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 25});
    struct Part {
        std::int64_t position;
        std::int32_t frames;
        std::vector<std::int32_t> offsets;
    };
    std::vector<Part> parts;
    std::size_t next = 0;
    for (std::int64_t position = 0; position < 30;) {
        const auto blockEnd = (position / kBlock + 1) * kBlock;
        const PlannedBlock plan =
            planBlock(events, next, position, std::int32_t(blockEnd - position), kRate, kQueue);
        Part part{position, plan.frames, {}};
        for (; next < plan.endEvent; ++next)
            part.offsets.push_back(std::int32_t(eventFrame(events[next], kRate) - position));
        parts.push_back(part);
        position += plan.frames;
    }
    const std::vector<Part> expected = {
        {0, 3, {3, 3, 3, 3}}, // ends at frame 3, its events at its end: that instant
        {3, 0, {0, 0, 0, 0}}, // the same instant again, no time
        {3, 7, {0, 4, 4}},    // the rest of the block
        {10, 10, {}},         {20, 10, {5}},
    };
    ASSERT_EQ(parts.size(), expected.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].position, expected[i].position) << "part " << i;
        EXPECT_EQ(parts[i].frames, expected[i].frames) << "part " << i;
        EXPECT_EQ(parts[i].offsets, expected[i].offsets) << "part " << i;
    }
}

} // namespace
