// tinelo-play's inputs: options, the demo phrase and Standard MIDI Files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/play/PlayEvents.h"
#include "tools/play/PlayOptions.h"

using namespace tinelo;

namespace {

// The arguments are taken by value, so the strings this argv points into outlive the call; data()
// gives the writable char* that argv needs.
bool parse(std::vector<std::string> args, PlayOptions& options, std::string& error) {
    std::vector<char*> argv{const_cast<char*>("tinelo-play")};
    for (std::string& a : args)
        argv.push_back(a.data());
    bool help = false;
    return parsePlayOptions(static_cast<int>(argv.size()), argv.data(), options, help, error);
}

// Binary mode writes the bytes exactly as given. The path sits under the test temp directory and
// is returned for the reader.
std::string writeFile(const char* name, const std::string& bytes) {
    std::string path = testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST(PlayOptions, FileRateAndParameters) {
    PlayOptions o;
    std::string error;
    ASSERT_TRUE(
        parse({"--rate", "48000", "song.mid", "--param", "freq=0.25", "--param", "q=1"}, o, error));
    EXPECT_EQ(o.midiPath, "song.mid");
    EXPECT_EQ(o.sampleRate, 48000.0f);
    ASSERT_EQ(o.parameters.size(), 2u);
    EXPECT_EQ(o.parameters[0].id, "freq");
    EXPECT_EQ(o.parameters[0].value, 0.25f);
    EXPECT_LT(o.seconds, 0.0); // until the performance dies away
}

TEST(PlayOptions, ValuesMayFollowAnEqualsSign) {
    PlayOptions o;
    std::string error;
    // Only the first '=' splits an option from its value, so "freq=0.25" and "a=b.wav" keep their
    // own '=' intact.
    ASSERT_TRUE(parse({"--rate=48000", "--param=freq=0.25", "--out=a=b.wav"}, o, error)) << error;
    EXPECT_EQ(o.sampleRate, 48000.0f);
    ASSERT_EQ(o.parameters.size(), 1u);
    EXPECT_EQ(o.parameters[0].id, "freq");
    EXPECT_EQ(o.outPath, "a=b.wav");
}

TEST(PlayOptions, BadInputIsRefusedWithWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case pairs arguments with a fragment that the one-line error must contain; the first
    // four are a value above range, a missing '=value', an empty id, and a non-numeric value.
    const Case cases[] = {
        {{"--param", "freq=1.5"}, "bad parameter setting"},
        {{"--param", "freq"}, "bad parameter setting"},
        {{"--param", "=0.5"}, "bad parameter setting"},
        {{"--param", "q=x"}, "bad parameter setting"},
        {{"--rate", "0"}, "bad sample rate: 0"},
        {{"--rate="}, "bad sample rate"},
        {{"--block", "0.5"}, "bad block size"},
        {{"a.mid", "b.mid"}, "more than one MIDI file"},
        {{"--seconds"}, "missing value after --seconds"},
        {{"--out", ""}, "missing value after --out"},
        // The option's name is checked before its value, wherever it stands.
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"--seconds", "1", "--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        PlayOptions o;
        std::string error;
        // Each case must be refused, must name its problem and must fit on one line.
        EXPECT_FALSE(parse(c.args, o, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(DemoPhrase, ChordsMelodyAndPedalInTimeOrder) {
    std::vector<TimedEvent> events = demoPhrase();
    int notes = 0, pedals = 0;
    // Time order is checked pairwise: each event's seconds must be no earlier than the one before
    // it.
    for (size_t i = 0; i < events.size(); ++i) {
        if (i) {
            EXPECT_LE(events[i - 1].seconds, events[i].seconds);
        }
        // Masking with 0xF0 counts note-ons on any channel.
        notes += (events[i].bytes[0] & 0xF0) == 0x90;
        // Controller 64 is the sustain pedal; this count takes only channel-1 controller messages
        // (status exactly 0xB0).
        pedals += events[i].bytes[0] == 0xB0 && events[i].bytes[1] == 64;
    }
    // These are lower and upper bounds, not exact counts, so the phrase can change within them.
    EXPECT_GT(notes, 30);
    EXPECT_GE(pedals, 6);
    EXPECT_LT(events.back().seconds, 20.0);
}

// Wraps one track in a format-0, one-track header whose division is 0x01E0 = 480 ticks a beat;
// be32 gives the chunk lengths big-endian.
std::string smf(const std::string& track) {
    auto be32 = [](size_t n) {
        return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    };
    return std::string("MThd") + be32(6) + std::string("\0\0\0\1\1\xE0", 6) + "MTrk" +
           be32(track.size()) + track;
}

TEST(MidiFile, ReadsChannelMessagesInSeconds) {
    // 120 bpm (default), 480 pulses a beat: the note-off one beat later is at 0.5 s.
    const std::string track = std::string("\0\x90\x3C\x64", 4) +
                              std::string("\x83\x60\x80\x3C\x00", 5) +
                              std::string("\0\xFF\x2F\0", 4);
    std::vector<TimedEvent> events;
    std::string error;
    // The delta bytes 0x83 0x60 form a variable-length 3×128 + 96 = 480 ticks, one beat. The
    // End-of-Track meta yields no event, which leaves two.
    ASSERT_TRUE(readMidiFile(writeFile("one-note.mid", smf(track)), events, error)) << error;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes[0], 0x90);
    EXPECT_EQ(events[0].bytes[1], 60);
    EXPECT_DOUBLE_EQ(events[1].seconds, 0.5);
}

TEST(MidiFile, MissingOrCorruptFilesGiveOneLineErrors) {
    std::vector<TimedEvent> events;
    std::string error;
    // A file that cannot be opened is reported under its own path.
    EXPECT_FALSE(readMidiFile(testing::TempDir() + "does-not-exist.mid", events, error));
    EXPECT_NE(error.find("does-not-exist.mid"), std::string::npos);
    EXPECT_FALSE(
        readMidiFile(writeFile("noise.mid", "this is not a MIDI file at all"), events, error));
    // error is reused, so the checks below apply only to the empty file's message.
    EXPECT_FALSE(readMidiFile(writeFile("empty.mid", ""), events, error));
    EXPECT_NE(error.find("empty.mid: not a Standard MIDI File"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

} // namespace
