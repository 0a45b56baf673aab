// A stereo WAV file written block by block (libsndfile).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace tinelo {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) path as 24-bit stereo WAV, or as RF64 when `plannedFrames`
    // need more than the 4 GiB that a WAV file's 32-bit sizes can describe. False with a
    // message on failure; every message names the file and why.
    bool open(const std::string& path, std::int32_t sampleRate, std::int64_t plannedFrames,
              std::string& error);
    // Appends frames of two separate channel buffers. Refuses to take a WAV file past
    // its size limit rather than let its sizes wrap around.
    bool write(const float* left, const float* right, std::int32_t frames, std::string& error);
    // Finishes the file; false when the last writes could not be completed.
    bool close(std::string& error);

    // True when `frames` stereo frames of 24-bit samples need the RF64 container.
    static bool needsRf64(std::int64_t frames);

private:
    SNDFILE* file = nullptr;
    std::string filePath; // for the messages
    bool rf64 = false;
    std::int64_t framesWritten = 0;
    float interleaved[2 * 4096];
};

} // namespace tinelo
