// tinelo-play: renders the instrument to a stereo WAV file through its contract,
// the way a host would: create, configure, resume, then process host-sized blocks.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plugin/PluginInterface.h"
#include "tools/play/PlayOptions.h"
#include "tools/play/WavWriter.h"

namespace {

struct ReleasePlugin {
  void operator()(PluginInterface* plugin) const { releasePlugin(plugin); }
};

int fail(const std::string& message) {
  std::fprintf(stderr, "tinelo-play: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  PlayOptions options;
  bool wantsHelp = false;
  std::string error;
  if (!parsePlayOptions(argc, argv, options, wantsHelp, error)) {
    std::fprintf(stderr, "tinelo-play: %s\n%s", error.c_str(), playUsage());
    return 2;
  }
  if (wantsHelp) {
    std::fputs(playUsage(), stdout);
    return 0;
  }

  std::unique_ptr<PluginInterface, ReleasePlugin> plugin(createPlugin());
  if (plugin->getNumOutputs() != 2) return fail("the instrument is not stereo");
  plugin->setSampleRate(options.sampleRate);
  plugin->setBlockSize(options.blockSize);
  plugin->resume();

  WavWriter wav;
  const auto rate = static_cast<std::int32_t>(std::lround(options.sampleRate));
  if (!wav.open(options.outPath, rate, error)) return fail(error);

  std::vector<float> left(options.blockSize), right(options.blockSize);
  float* outputs[] = {left.data(), right.data()};
  const auto total = static_cast<std::int64_t>(std::llround(options.seconds * options.sampleRate));
  for (std::int64_t position = 0; position < total;) {
    const auto frames = static_cast<std::int32_t>(
        std::min<std::int64_t>(options.blockSize, total - position));
    plugin->process(position, nullptr, outputs, 1, frames);
    if (!wav.write(left.data(), right.data(), frames, error)) return fail(error);
    position += frames;
  }
  plugin->suspend();
  if (!wav.close(error)) return fail(error);
  return 0;
}
