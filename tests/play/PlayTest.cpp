// tinelo-play: options and block-by-block rendering through the contract.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../plugin/TestEngine.h"
#include "tools/play/PlayOptions.h"
#include "tools/play/Render.h"
#include "tools/play/WavWriter.h"

namespace {

// Puts a program name in front so the options follow argv[0] as they would in a real argv. Help
// and the error text are thrown away, so these tests check only whether parsing succeeds or is
// refused.
bool parse(std::vector<const char*> args, PlayOptions& options) {
  args.insert(args.begin(), "tinelo-play");
  bool help = false;
  std::string error;
  return parsePlayOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()), options,
                          help, error);
}

TEST(PlayOptions, AcceptsSaneValuesAndRefusesOthers) {
  PlayOptions options;
  ASSERT_TRUE(parse({"--out", "x.wav", "--rate", "48000", "--block", "64", "--seconds", "0.5"},
                    options));
  EXPECT_EQ(options.outPath, "x.wav");
  EXPECT_EQ(options.sampleRate, 48000.0f);
  EXPECT_EQ(options.blockSize, 64);
  EXPECT_EQ(options.seconds, 0.5);

  // The bad cases are a zero rate, a non-numeric rate, a rate with trailing characters, a zero
  // block, a fractional block, negative seconds, an option with no value after it, and an unknown
  // option.
  const std::vector<std::vector<const char*>> bad = {
      {"--rate", "0"},     {"--rate", "nan"},  {"--rate", "44100x"}, {"--block", "0"},
      {"--block", "1.5"},  {"--seconds", "-1"}, {"--out"},           {"--loud", "1"},
  };
  for (const auto& args : bad) {
    // Each case gets fresh options, so a refused parse cannot inherit values from an earlier one.
    PlayOptions ignored;
    EXPECT_FALSE(parse(args, ignored)) << args[0];
  }
}

TEST(PlayRender, EventsReachTheirBlocksAtRelativeOffsets) {
  TestPlugin plugin;
  plugin.resume();
  const std::string path = ::testing::TempDir() + "play_render_test.wav";
  WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.open(path, 44100, error)) << error;

  // With 512-frame blocks, the events at frames 0 and 100 land in block 0. The event at 600 lands
  // in block 1, at offset 600 − 512 = 88.
  const std::vector<TimedMidi> events = {{0, 0x90, 1, 100}, {100, 0x90, 2, 100}, {600, 0x80, 3, 0}};
  ASSERT_TRUE(renderToWav(plugin, events, 1000, 512, wav, error)) << error;
  ASSERT_TRUE(wav.close(error)) << error;

  // Block 0: events at 0 and 100; block 1 (from 512): the event at 88.
  std::vector<std::int32_t> eventStarts;
  // A step with frames == -1 marks a delivered event; any other step is a rendered segment. The
  // end of the last segment is where the next event sits within its block: 0 before anything is
  // rendered, 100 after the segment 0..100, and 88 after block 1's segment 0..88.
  std::int32_t segmentStart = 0;
  for (const auto& step : plugin.steps) {
    if (step.frames == -1)
      eventStarts.push_back(segmentStart);
    else
      segmentStart = step.startFrame + step.frames;
  }
  EXPECT_EQ(eventStarts, (std::vector<std::int32_t>{0, 100, 88}));
  // 1000 frames in blocks of 512 are one full block plus a 488-frame tail, and the position counts
  // every frame of both.
  EXPECT_EQ(plugin.getSamplePosition(), 1000);

  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.channels, 2);
  // The file holds exactly the requested frames, with no padding up to a whole block.
  EXPECT_EQ(info.frames, 1000);
  sf_close(file);
  std::remove(path.c_str());
}

}  // namespace
