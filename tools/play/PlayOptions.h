// Command-line options of tinelo-play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinelo {

struct ParameterSetting {
    std::string id;
    float value; // normalised, 0..1
};

struct PlayOptions {
    std::string outPath = "tinelo.wav";
    std::string midiPath; // empty: the built-in demo phrase
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 512;
    double seconds = -1.0; // negative: until the performance has died away
    std::vector<ParameterSetting> parameters;
};

// Fills options from argv. Answers false (with a message in error) on a bad
// argument; sets wantsHelp for --help.
bool parsePlayOptions(int argc, char** argv, PlayOptions& options, bool& wantsHelp,
                      std::string& error);

const char* playUsage();

} // namespace tinelo
