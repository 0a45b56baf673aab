// ClassicEP: the electric-piano engine behind AudioPluginFinal<ClassicEP>.
#pragma once

#include <cstdint>

#include "plugin/AudioPluginBase.h"

class ClassicEP : public AudioPluginBase {
 public:
  ClassicEP();

  std::int32_t extension(const char* name, void* buffer, std::int32_t size,
                         std::int32_t flags) override;
  void reset() override;
  bool resume() override;
  void process(std::int64_t samplePosition, float** inputs, float** outputs, std::int32_t stride,
               std::int32_t frames) override;
  void initParameters() override;
  const char* getDescriptorBlock(std::int32_t index) override;

  void renderVoices(float** outputs, std::int32_t stride, std::int32_t frames) override;
  void handleMidiEvent(const MidiEvent& event) override;
};
