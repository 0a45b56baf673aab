// Rendering a list of timed MIDI events through the instrument contract.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/PluginInterface.h"

// A MIDI message at an absolute frame of the rendering.
struct TimedMidi {
  std::int64_t frame;
  std::uint8_t status;
  std::uint8_t data1;
  std::uint8_t data2;
};

class WavWriter;

// Plays events (sorted by frame) through plugin, block by block as a host would:
// each block's events are queued with block-relative offsets just before its
// process call. Writes totalFrames stereo frames to wav. False with a message in
// error when writing fails.
bool renderToWav(PluginInterface& plugin, const std::vector<TimedMidi>& events,
                 std::int64_t totalFrames, std::int32_t blockSize, WavWriter& wav,
                 std::string& error);
