// Block-by-block rendering through the instrument contract.
#include "tools/play/Render.h"

#include <algorithm>

#include "tools/play/WavWriter.h"

bool renderToWav(PluginInterface& plugin, const std::vector<TimedMidi>& events,
                 std::int64_t totalFrames, std::int32_t blockSize, WavWriter& wav,
                 std::string& error) {
  std::vector<float> left(blockSize), right(blockSize);
  float* outputs[] = {left.data(), right.data()};
  std::size_t next = 0;

  for (std::int64_t position = 0; position < totalFrames;) {
    // The last block takes what is left: 1000 frames in blocks of 512 are played as 512 then 488.
    const auto frames =
        static_cast<std::int32_t>(std::min<std::int64_t>(blockSize, totalFrames - position));
    // Every event that falls before this block's end is queued now. The clamp below puts an event
    // already behind position at offset 0, and an event at frame 1030 with position 1024 gets
    // offset 6.
    for (; next < events.size() && events[next].frame < position + frames; ++next) {
      const TimedMidi& timed = events[next];
      MidiEvent event{};
      event.frameOffset = static_cast<std::int32_t>(std::max<std::int64_t>(0, timed.frame - position));
      event.bytes[0] = timed.status;
      event.bytes[1] = timed.data1;
      event.bytes[2] = timed.data2;
      plugin.queueMidi(&event, 1);
    }
    plugin.process(position, nullptr, outputs, 1, frames);
    if (!wav.write(left.data(), right.data(), frames, error)) return false;
    position += frames;
  }
  return true;
}
