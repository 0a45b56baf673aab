// Command-line options of tinelo-play.
#pragma once

#include <cstdint>
#include <string>

struct PlayOptions {
  std::string outPath = "tinelo.wav";
  float sampleRate = 44100.0f;
  std::int32_t blockSize = 512;
  double seconds = 4.0;
};

// Fills options from argv. Answers false (with a message in error) on a bad
// argument; sets wantsHelp for --help.
bool parsePlayOptions(int argc, char** argv, PlayOptions& options, bool& wantsHelp,
                      std::string& error);

const char* playUsage();
