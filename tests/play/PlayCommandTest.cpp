// tinelo-play as a user runs it, and its WAV output: damaged input ends the run with one
// line and writes nothing; renderings past 4 GiB go into RF64 instead of wrapping sizes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/play/WavWriter.h"

using namespace tinelo;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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

struct CommandResult {
    int status;
    std::string output; // standard output and error together
};

CommandResult runPlay(const std::string& arguments, const std::string& name) {
    const std::string log = testing::TempDir() + name + ".log";
    const std::string command =
        std::string(TINELO_PLAY_PATH) + " " + arguments + " >" + log + " 2>&1";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(log)};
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
