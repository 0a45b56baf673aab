// The Standard MIDI File reader: timing, merging, and every kind of damage refused whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/play/StandardMidiFile.h"

using namespace tinelo;

namespace {

using Bytes = std::string;

// Writes the high byte first, as MIDI headers store 16-bit fields.
Bytes be16(unsigned n) {
    return {char(n >> 8), char(n)};
}
Bytes be32(std::uint32_t n) {
    return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

// Emits seven bits per byte, most significant group first, with 0x80 set on every byte but the
// last. For example, 960 = 7×128 + 64 gives 0x87 0x40, and 0 gives the single byte 0x00.
Bytes vlq(std::uint32_t n) {
    Bytes out(1, char(n & 0x7F));
    for (n >>= 7; n; n >>= 7)
        out.insert(out.begin(), char(0x80 | (n & 0x7F)));
    return out;
}

// The header chunk length is always 6 here, so its body is exactly format, track count and
// division.
Bytes header(unsigned format, unsigned tracks, unsigned division) {
    return "MThd" + be32(6) + be16(format) + be16(tracks) + be16(division);
}
Bytes track(const Bytes& events) {
    return "MTrk" + be32(std::uint32_t(events.size())) + events;
}
Bytes bytes(std::initializer_list<int> list) {
    Bytes out;
    for (int b : list)
        out += char(b);
    return out;
}

// A zero delta followed by the End-of-Track meta, FF 2F with length 0.
const Bytes kEnd = bytes({0x00, 0xFF, 0x2F, 0x00});
Bytes note(std::uint32_t delta, int status, int key, int velocity) {
    return vlq(delta) + bytes({status, key, velocity});
}
// The tempo meta holds microseconds per quarter as three big-endian bytes; 1,000,000 is 60 bpm,
// half the default 120.
Bytes tempo(std::uint32_t delta, std::uint32_t microseconds) {
    return vlq(delta) + bytes({0xFF, 0x51, 0x03, int(microseconds >> 16),
                               int(microseconds >> 8 & 0xFF), int(microseconds & 0xFF)});
}

// Hands the string's bytes to the reader as a pointer and a size; nothing relies on a terminator.
bool read(const Bytes& file, std::vector<TimedEvent>& events, std::string& problem) {
    return readStandardMidiFile(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(),
                                events, problem);
}

TEST(StandardMidiFile, TempoChangesInAnyTrackTimeEveryTrack) {
    // 480 ticks a quarter. The tempo track halves the tempo after one quarter (0.5 s at
    // the default 120 bpm): the second note, two quarters in, sits at 0.5 + 1.0 s.
    const Bytes tempoTrack = tempo(480, 1'000'000) + kEnd;
    const Bytes notes = note(0, 0x90, 60, 100) + note(960, 0x80, 60, 0) + kEnd;
    const Bytes file = header(1, 2, 480) + track(tempoTrack) + track(notes);
    std::vector<TimedEvent> events;
    std::string problem;
    ASSERT_TRUE(read(file, events, problem)) << problem;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_DOUBLE_EQ(events[0].seconds, 0.0);
    EXPECT_DOUBLE_EQ(events[1].seconds, 1.5);
    EXPECT_EQ(events[1].bytes[0], 0x80);
}

// At 100 ticks a quarter: at tick 0 come track 1's 60 on and then track 2's 48 on; at tick 50
// comes 48 off; at tick 100, track 1's 60 off precedes track 2's 50 on. That order gives 60, 48,
// 48, 60, 50.
TEST(StandardMidiFile, TracksMergeByTimeKeepingTrackOrderAtEqualTimes) {
    const Bytes first = note(0, 0x90, 60, 90) + note(100, 0x80, 60, 0) + kEnd;
    const Bytes second =
        note(0, 0x91, 48, 80) + note(50, 0x81, 48, 0) + note(50, 0x91, 50, 1) + kEnd;
    std::vector<TimedEvent> events;
    std::string problem;
    ASSERT_TRUE(read(header(1, 2, 100) + track(first) + track(second), events, problem)) << problem;
    std::vector<int> keys;
    for (const TimedEvent& e : events)
        keys.push_back(e.bytes[1]);
    EXPECT_EQ(keys, (std::vector<int>{60, 48, 48, 60, 50}));
}

TEST(StandardMidiFile, RunningStatusSysexMetaAndOtherChunks) {
    // Running status, a program change (one data byte), a sysex in escape packets and a
    // text meta are read past; a chunk of an unknown kind is skipped.
    const Bytes events = bytes({0x00, 0xC0, 0x05}) + note(0, 0x90, 60, 100) +
                         bytes({0x00, 64, 90}) + bytes({0x00, 0xF0, 0x02, 0x43, 0x10}) +
                         bytes({0x00, 0xF7, 0x01, 0xF7}) +
                         bytes({0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c'}) + note(10, 0x80, 60, 0) +
                         bytes({0x00, 64, 0}) + kEnd;
    // The XTRA chunk states its length of 3, so the reader can skip "abc" and find the MTrk after
    // it.
    const Bytes file = header(0, 1, 10) + "XTRA" + be32(3) + "abc" + track(events);
    std::vector<TimedEvent> read_;
    std::string problem;
    ASSERT_TRUE(read(file, read_, problem)) << problem;
    // The five channel events are the program change, note-on 60, note-on 64 by running status,
    // note-off 60, and note-off 64 by running status; the sysex, escape and text meta yield
    // nothing.
    ASSERT_EQ(read_.size(), 5u);
    EXPECT_EQ(read_[0].bytes[0], 0xC0);
    EXPECT_EQ(read_[0].bytes[1], 5);
    EXPECT_EQ(read_[2].bytes[0], 0x90); // from running status
    EXPECT_EQ(read_[2].bytes[1], 64);
    EXPECT_EQ(read_[4].bytes[0], 0x80);
    EXPECT_DOUBLE_EQ(read_[4].seconds, 0.5); // 10 ticks at 10 a quarter, 120 bpm
}

TEST(StandardMidiFile, SmpteDivisionCountsTicksInSeconds) {
    // 25 frames a second, 40 ticks a frame: 1,000 ticks a second; tempo does not apply.
    const Bytes events =
        tempo(0, 250'000) + note(0, 0x90, 69, 100) + note(1500, 0x80, 69, 0) + kEnd;
    // The high byte 256 − 25 = 231 is −25 read as a signed byte, the SMPTE frame rate; the low
    // byte gives 40 ticks a frame. So 1500 ticks is 1.5 s, whatever the tempo meta says.
    const unsigned division = (256 - 25) << 8 | 40;
    std::vector<TimedEvent> read_;
    std::string problem;
    ASSERT_TRUE(read(header(0, 1, division) + track(events), read_, problem)) << problem;
    ASSERT_EQ(read_.size(), 2u);
    EXPECT_DOUBLE_EQ(read_[1].seconds, 1.5);
}

// Each damaged file must be refused with a one-line problem that contains the given fragment, and
// it must leave no events behind.
TEST(StandardMidiFile, DamageRefusesTheWholeFileWithOneLine) {
    const Bytes one = note(0, 0x90, 60, 100);
    struct Case {
        const char* what;
        Bytes file;
        const char* says; // a part of the problem text
    };
    // A sysex cancels running status, so the bare 62 100 after it has no status. The F7 length FF
    // FF FF 7F is 0x0FFFFFFF, far past the track. Four continuation bytes before 01 make a
    // five-byte number. A 0x90 in the velocity slot is a status where data belongs. An SMPTE rate
    // of 23 is not one of the standard 24, 25, 29 or 30.
    const std::vector<Case> cases = {
        {"no header", "RIFF" + be32(4) + "RMID", "not a Standard MIDI File"},
        {"header cut short", "MThd" + be32(6) + be16(0), "header"},
        {"header length below 6", "MThd" + be32(4) + be16(0) + be16(1), "at least 6"},
        {"announced track missing", header(1, 2, 480) + track(one + kEnd),
         "track 2 of 2 is missing"},
        {"no track at all", header(0, 1, 480), "track 1 of 1 is missing"},
        {"track longer than the file", header(0, 1, 480) + "MTrk" + be32(0x7FFFFFFF) + one,
         "announced"},
        {"track without End-of-Track", header(0, 1, 480) + track(one), "End-of-Track"},
        {"event cut off", header(0, 1, 480) + track(bytes({0x00, 0x90, 0x3C})),
         "cut off by the end of the track"},
        {"delta without event", header(0, 1, 480) + track(one + bytes({0x10})),
         "no event after it"},
        {"tempo meta cut off", header(0, 1, 480) + track(bytes({0x00, 0xFF, 0x51, 0x03, 0x07})),
         "runs past the end"},
        {"tempo of zero bytes", header(0, 1, 480) + track(bytes({0, 0xFF, 0x51, 0}) + kEnd),
         "tempo change holds 0 bytes"},
        {"tempo of one byte", header(0, 1, 480) + track(bytes({0, 0xFF, 0x51, 1, 9}) + kEnd),
         "tempo change holds 1 bytes"},
        {"tempo of zero", header(0, 1, 480) + track(tempo(0, 0) + kEnd), "0 microseconds"},
        {"running status after sysex",
         header(0, 1, 480) + track(one + bytes({0, 0xF0, 1, 0xF7, 0, 62, 100}) + kEnd),
         "without a status byte"},
        {"running status at the start", header(0, 1, 480) + track(bytes({0, 60, 100}) + kEnd),
         "without a status byte"},
        {"huge F7 length",
         header(0, 1, 480) + track(bytes({0, 0xF7, 0xFF, 0xFF, 0xFF, 0x7F}) + kEnd),
         "runs past the end of the track"},
        {"five-byte number",
         header(0, 1, 480) + track(bytes({0x81, 0x81, 0x81, 0x81, 0x01}) + one + kEnd),
         "longer than 4 bytes"},
        {"status where data belongs", header(0, 1, 480) + track(bytes({0, 0x90, 60, 0x90}) + kEnd),
         "where a data byte belongs"},
        {"system common status", header(0, 1, 480) + track(bytes({0, 0xF3, 1}) + kEnd),
         "does not belong"},
        // Nine maximal deltas pass 2^31 ticks: far beyond an hour, never wrapped around.
        {"delta sum past int", header(0, 1, 480) + track([&] {
                                   // Nine deltas of 0x0FFFFFFF each total 2,415,919,095 ticks,
                                   // above 2^31 = 2,147,483,648. At 480 ticks a quarter and 120
                                   // bpm, that is 960 ticks a second, so the first delta alone is
                                   // about 279,620 s, well past the 3600 s limit.
                                   Bytes t = one;
                                   for (int i = 0; i < 9; ++i)
                                       t += vlq(0x0FFFFFFF) + bytes({60, 100});
                                   return t + kEnd;
                               }()),
         "after 3600 seconds"},
        {"format 2", header(2, 1, 480) + track(one + kEnd), "format 2"},
        {"format 0 with two tracks", header(0, 2, 480) + track(kEnd) + track(kEnd), "format 0"},
        {"division of zero", header(0, 1, 0) + track(one + kEnd), "division of 0"},
        {"SMPTE frames of 23", header(0, 1, (256 - 23) << 8 | 4) + track(one + kEnd), "SMPTE"},
    };
    for (const Case& c : cases) {
        // The output starts with a stale event, so the check below proves that a refused file
        // clears it rather than leaving partial results.
        std::vector<TimedEvent> events{{1.0, {0x90, 1, 1}}};
        std::string problem;
        EXPECT_FALSE(read(c.file, events, problem)) << c.what;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << c.what;
        EXPECT_TRUE(events.empty()) << c.what;
    }
}

} // namespace
