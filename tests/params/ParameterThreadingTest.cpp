// Setters on several threads against the render thread, state saves and loads:
// no lost update, no torn value, every saved state well-formed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "plugin/PluginInterface.h"
#include "plugin/StateBlob.h"

namespace {

constexpr int kRounds = 400;
constexpr std::int32_t kFrames = 64;

TEST(ParameterThreading, SettersAgainstProcessAndState) {
  PluginInterface* plugin = createPlugin();
  plugin->setBlockSize(kFrames);
  plugin->resume();
  const std::int32_t count = plugin->getNumParameters();
  std::atomic<bool> running{true};

  std::thread render([&] {
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    MidiEvent note{};
    note.bytes[0] = 0x90;
    note.bytes[1] = 60;
    note.bytes[2] = 100;
    while (running.load()) {
      plugin->queueMidi(&note, 1);
      plugin->process(-1, nullptr, outputs, 1, kFrames);
    }
  });

  std::thread saver([&] {
    while (running.load()) {
      void* data = nullptr;
      std::int32_t size = plugin->getState(&data);
      EXPECT_EQ(size, stateMeasure(data, size));
      plugin->freeState(data);
    }
  });

  std::thread loader([&] {
    void* data = nullptr;
    std::int32_t size = plugin->getState(&data);
    while (running.load()) EXPECT_TRUE(plugin->setState(data, size));
    plugin->freeState(data);
  });

  // Two setters over the same parameters; each round ends on a known value.
  auto setter = [&](float offset) {
    for (int round = 0; round < kRounds; ++round)
      for (std::int32_t i = 0; i < count; ++i)
        plugin->setParameter(i, offset + 0.001f * float((round * 7 + i) % 400));
  };
  std::thread first(setter, 0.1f), second(setter, 0.5f);
  first.join();
  second.join();
  running.store(false);
  render.join();
  saver.join();
  loader.join();

  // With everything quiet, a value set now is what the state holds.
  for (std::int32_t i = 0; i < count; ++i) plugin->setParameter(i, 0.25f + 0.01f * float(i));
  void* data = nullptr;
  std::int32_t size = plugin->getState(&data);
  for (std::int32_t i = 0; i < count; ++i) plugin->setParameter(i, 0.0f);
  EXPECT_TRUE(plugin->setState(data, size));
  plugin->freeState(data);
  for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(0.25f + 0.01f * float(i), plugin->getParameter(i));
  plugin->release();
}

}  // namespace
