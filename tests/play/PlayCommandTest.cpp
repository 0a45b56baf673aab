// tinelo-play as a user runs it, and its WAV output: damaged input ends the run with one
// line and writes nothing; every event is played, however many fall at one instant;
// renderings past 4 GiB go into RF64 instead of wrapping sizes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/play/CommandRun.h"
#include "tools/play/WavWriter.h"

using namespace tinelo;

namespace {

using test::CommandResult;
using test::readAll;

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

TEST(PlayCommand, DamagedMidiFileGivesOneLineAndWritesNothing) {
    const std::string dir = testing::TempDir();
    const std::string midi = dir + "damaged-song.mid";
    const std::string wav = dir + "damaged-song.wav";
    const std::string log = dir + "damaged-song.log";
    std::remove(wav.c_str());
    // The header announces two tracks; the file holds one.
    const std::string file =
        std::string("MThd\0\0\0\6\0\1\0\2\1\xE0", 14) + std::string("MTrk\0\0\0\4\0\xFF\x2F\0", 12);
    std::ofstream(midi, std::ios::binary) << file;

    const std::string command =
        std::string(TINELO_PLAY_PATH) + " --out " + wav + " " + midi + " >/dev/null 2>" + log;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_FALSE(exists(wav));
    const std::string message = readAll(log);
    EXPECT_NE(message.find(midi), std::string::npos) << message;
    EXPECT_NE(message.find("track 2 of 2 is missing"), std::string::npos) << message;
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message; // exactly one line
}

CommandResult runPlay(const std::string& arguments, const std::string& name) {
    return test::runCommand(std::string(TINELO_PLAY_PATH) + " " + arguments,
                            testing::TempDir() + name + ".log");
}

// A Standard MIDI File of format 0 with one track of these events (delta time, then the
// message's bytes), at 480 ticks a quarter note and 120 beats a minute: a tick is 1/960 s.
std::string midiFile(const std::vector<std::string>& events) {
    std::string track;
    for (const std::string& e : events)
        track += e;
    track += std::string("\x00\xFF\x2F\x00", 4);
    auto be32 = [](std::size_t n) {
        return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    };
    return std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk" + be32(track.size()) + track;
}

std::string message(int delta, int status, int data1, int data2) {
    return {char(delta), char(status), char(data1), char(data2)};
}

// The largest sample of a WAV file from a time on (both channels).
float peakAfter(const std::string& path, double seconds) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0.0f;
    std::vector<float> samples(std::size_t(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    float peak = 0.0f;
    for (std::size_t i = std::size_t(seconds * info.samplerate) * info.channels; i < samples.size();
         ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// More events at one instant than the instrument queues: each is played, at its frame, so
// the performance sounds, bit for bit, as it does without the repeats of a controller
// already at its value.
TEST(PlayCommand, EventsBeyondWhatTheInstrumentQueuesArePlayedAtTheirFrames) {
    const std::string dir = testing::TempDir();
    std::vector<std::string> plain = {message(0, 0x90, 60, 90), message(96, 0xB0, 1, 0)};
    std::vector<std::string> dense = plain;
    for (int i = 0; i < 5000; ++i) // a bit more than two queues, 0.1 s in (not on a block edge)
        dense.push_back(message(0, 0xB0, 1, 0));
    for (std::vector<std::string>* events : {&plain, &dense}) {
        events->push_back(message(0, 0x90, 64, 100)); // the note that follows them
        events->push_back(message(0x60, 0x80, 60, 64));
        events->push_back(message(0, 0x80, 64, 64));
    }
    std::string rendered[2];
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "plain" : "dense";
        const std::string midi = dir + name + "-instant.mid";
        const std::string wav = dir + name + "-instant.wav";
        std::ofstream(midi, std::ios::binary) << midiFile(i == 0 ? plain : dense);
        std::remove(wav.c_str());
        const CommandResult run = runPlay("--seconds 1 --out " + wav + " " + midi, name);
        ASSERT_EQ(run.status, 0) << run.output;
        rendered[i] = readAll(wav);
    }
    ASSERT_EQ(rendered[0].size(), rendered[1].size());
    EXPECT_TRUE(rendered[0] == rendered[1]) << "the dense file plays differently";
    EXPECT_GT(peakAfter(dir + "dense-instant.wav", 0.1), 0.05) << "the performance sounds";
}

TEST(PlayCommand, UsageErrorsExitTwoAndHelpListsEveryOption) {
    const std::string wav = testing::TempDir() + "usage.wav";
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"--param nosuch=0.5 --seconds 0 --out " + wav, 2, "unknown parameter id: nosuch"},
        {"--seconds 0 --bogus", 2, "unknown option --bogus"},
        {"--rate 1", 2, "bad sample rate: 1"},
        {"--help", 0, "--out FILE"},
    };
    for (const Case& c : cases) {
        std::remove(wav.c_str());
        const CommandResult run = runPlay(c.arguments, "usage");
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_FALSE(exists(wav)) << c.arguments;
    }
    const std::string help = runPlay("--help", "help").output;
    for (const char* option : {"--out", "--rate", "--block", "--seconds", "--param", "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// A WAV file that cannot be written, at its start or part-way (a file size limit, with the
// signal it raises ignored as a shell does with `trap '' XFSZ`): one line that names the file
// and gives the system's reason in its own words.
TEST(PlayCommand, AnUnwritableOutputGivesOneLineNamingItAndWhy) {
    const std::string dir = testing::TempDir();
    struct Case {
        std::string before; // shell commands run first, in the same shell
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {"", dir + "no-such-folder/song.wav", "No such file or directory"},
        {"", dir.substr(0, dir.size() - 1), "Is a directory"},
        {"", "/dev/full", "No space left on device"},
        {"ulimit -f 64; trap '' XFSZ;", dir + "limited.wav", "File too large"},
    };
    for (const Case& c : cases) {
        const CommandResult run = test::runCommand(
            c.before + " '" TINELO_PLAY_PATH "' --seconds 2 --out '" + c.path + "'",
            dir + "unwritable.log");
        EXPECT_EQ(run.status, 1) << c.path << "\n" << run.output;
        EXPECT_EQ(run.output, "tinelo-play: cannot write " + c.path + ": " + c.why + "\n");
    }
}

TEST(WavOutput, ContainerFollowsThePlannedLength) {
    // One hour at 200 kHz is 4.32 GB of stereo 24-bit data: past what a WAV file's 32-bit
    // sizes hold, so RF64; ten seconds stay plain WAV.
    struct Case {
        std::int64_t frames;
        const char* magic;
    };
    for (const Case& c : {Case{200'000ll * 3600, "RF64"}, Case{44'100ll * 10, "RIFF"}}) {
        const std::string path = testing::TempDir() + "container-" + c.magic + ".wav";
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path, 200'000, c.frames, error)) << error;
        std::vector<float> left(1000, 0.25f), right(1000, -0.25f);
        ASSERT_TRUE(writer.write(left.data(), right.data(), 1000, error)) << error;
        ASSERT_TRUE(writer.close(error)) << error;

        EXPECT_EQ(readAll(path).substr(0, 4), c.magic);
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << c.magic;
        EXPECT_EQ(info.frames, 1000);
        EXPECT_EQ(info.channels, 2);
        sf_close(file);
    }
    EXPECT_FALSE(WavWriter::needsRf64(0xFFFFFFFFll / 6 - 1000));
    EXPECT_TRUE(WavWriter::needsRf64(0xFFFFFFFFll / 6 + 1));
}

} // namespace
